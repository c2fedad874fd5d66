// Whether a frame goes to the screen as the picture already there, moved by the X server, with
// only some places drawn and sent, or is drawn and sent whole; and, in the frame loop, how much of
// it fits in the frame's budget. Everything that decides this is here; sdl_frame.cpp carries the
// plan out, sdl_damage.cpp finds what changed and sdl_x11.cpp asks the server for the move.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/sdl/sdl_state.h"

namespace platform::sdl {

namespace {

// At most this many places a frame, and at most this share of the screen: beyond, drawing the
// frame whole costs less than the pieces.
constexpr std::size_t MAX_DAMAGE_PLACES = 512;
constexpr std::int64_t WHOLE_FRAME_NUMERATOR = 1, WHOLE_FRAME_DENOMINATOR = 2;
// SDL draws each place with every draw looked at: beyond this many place and draw pairs the
// pieces cost more than the whole frame, however small they are.
constexpr std::size_t MOST_PAIRS = std::size_t{1} << 17;

std::int64_t area(const SDL_Rect& r) {
    return std::int64_t{r.w} * r.h;
}

// Whether `places` places of `pixels` in all are better drawn as the whole screen.
bool better_whole(std::int64_t pixels, std::size_t places, std::int64_t screen) {
    return pixels * WHOLE_FRAME_DENOMINATOR > screen * WHOLE_FRAME_NUMERATOR || places > MAX_DAMAGE_PLACES;
}

bool hint_is_off(const char* value) {
    return value && (std::string_view(value) == "0" || SDL_strcasecmp(value, "false") == 0);
}

// Rows of a band of `rows` a place of `width` may be cut into so that each band is at most
// `pixels`: whole blocks of the composer where they fit, else whole cells of the damage.
int band_rows(std::int64_t pixels, int width) {
    const std::int64_t rows = std::max<std::int64_t>(1, pixels / std::max(width, 1));
    if (rows >= 64) return static_cast<int>(std::min<std::int64_t>(rows / 64 * 64, 1 << 20));
    return static_cast<int>(rows >= 8 ? rows / 8 * 8 : rows);
}

// Adds `rect` to `places`, cut into bands of at most `pixels` each.
void add_in_bands(std::vector<OwedPlace>& places, const SDL_Rect& rect, int age, std::int64_t pixels) {
    if (area(rect) <= pixels) {
        places.push_back({rect, age});
        return;
    }
    const int rows = band_rows(pixels, rect.w);
    for (int y = rect.y; y < rect.y + rect.h; y += rows)
        places.push_back({{rect.x, y, rect.w, std::min(rows, rect.y + rect.h - y)}, age});
}

}  // namespace

std::optional<Damage> find_damage(const std::vector<ScreenDraw>& shown, const std::vector<ScreenDraw>& next,
                                  const std::vector<SDL_Texture*>& changed, int width, int height) {
    DamageFinder finder;
    std::optional<Damage> damage = finder.find(shown, next, changed, width, height);
    if (!damage) return std::nullopt;
    std::int64_t total = 0;
    for (const SDL_Rect& r : damage->rects) total += area(r);
    if (better_whole(total, damage->rects.size(), std::int64_t{width} * height)) return std::nullopt;
    return damage;
}

void start_moves(MoveRoom& moves, SDL_Window* window, SDL_Renderer* renderer) {
    moves.scroller.reset();
    moves.frames_since_whole = 0;
    moves.moves_paused = 0;
    moves.owed.clear();
    moves.budget_screen = 0;
    SDL_RendererInfo info{};
    // The server can move what is on screen only where the window surface is the window's own
    // picture. FOUR_FIGURES_SERVER_MOVES=0 draws every frame whole, to compare the two.
    if (window && renderer && SDL_GetRendererInfo(renderer, &info) == 0 && std::string_view(info.name) == "software" &&
        hint_is_off(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION)) && !hint_is_off(SDL_getenv("FOUR_FIGURES_SERVER_MOVES")))
        moves.scroller = make_window_scroller(window);
}

const FramePlan& plan_frame(MoveRoom& moves, const FrameFacts& facts) {
    FramePlan& plan = moves.plan;
    plan.moved = false;
    plan.shift = {};
    plan.places.clear();
    plan.owed.clear();
    plan.whole_unless_composed = false;
    plan.refreshes = false;
    const std::int64_t screen = std::int64_t{facts.width} * facts.height;
    plan.pixels = screen;
    if (screen != moves.budget_screen) {
        DrawBudgetSettings settings;
        settings.screen_pixels = screen;
        // A small window still catches up in a few frames.
        settings.least_allowance = std::min(settings.least_allowance, std::max<std::int64_t>(screen / 16, 1));
        moves.budget = DrawBudget(settings);
        moves.budget_screen = screen;
    }

    if (moves.moves_paused > 0) --moves.moves_paused;
    if (!facts.server_can_move || !moves.server_moves || moves.moves_paused > 0 || !facts.screen_trusted || screen <= 0)
        return plan;
    const std::optional<Damage> damage =
        moves.damage_finder.find(*facts.shown, *facts.next, *facts.changed, facts.width, facts.height);
    if (!damage) return plan;

    const bool whole_allowed = !moves.budgeted || moves.budget.allows_whole();
    const std::int64_t allowance = whole_allowed ? screen : moves.budget.allowance();
    // What this frame must draw: what earlier frames still owe, moved with the picture, and its
    // own damage.
    std::vector<OwedPlace>& needed = plan.owed;
    const SDL_Rect screen_rect{0, 0, facts.width, facts.height};
    int oldest = 0;
    std::int64_t total = 0;
    for (const OwedPlace& owed : moves.owed) {
        SDL_Rect rect{owed.rect.x + damage->shift.x, owed.rect.y + damage->shift.y, owed.rect.w, owed.rect.h};
        if (!SDL_IntersectRect(&rect, &screen_rect, &rect)) continue;
        needed.push_back({rect, owed.age + 1});
        oldest = std::max(oldest, owed.age + 1);
        total += area(rect);
    }
    for (const SDL_Rect& rect : damage->rects) {
        needed.push_back({rect, 0});
        total += area(rect);
    }
    const bool refresh = moves.frames_since_whole + 1 >= MoveRoom::FULL_FRAME_EVERY;
    if (refresh || better_whole(total, needed.size(), screen)) {
        if (whole_allowed) return plan;
        // Whole, but over this frame and the next ones: the screen in bands, before anything else.
        needed.clear();
        add_in_bands(needed, screen_rect, oldest + 1, std::max<std::int64_t>(allowance / 2, 1));
        plan.refreshes = true;
    }

    // The oldest first; a place larger than a frame may draw is cut into bands.
    std::stable_sort(needed.begin(), needed.end(), [](const OwedPlace& a, const OwedPlace& b) { return a.age > b.age; });
    std::int64_t drawn = 0;
    std::vector<OwedPlace> left;
    if (!whole_allowed) {
        std::vector<OwedPlace> cut;
        for (const OwedPlace& place : needed) add_in_bands(cut, place.rect, place.age, std::max<std::int64_t>(allowance / 2, 1));
        needed.swap(cut);
    }
    for (const OwedPlace& place : needed) {
        const std::int64_t size = area(place.rect);
        if (plan.places.empty() || drawn + size <= allowance) {
            plan.places.push_back(place.rect);
            drawn += size;
        } else {
            left.push_back(place);
        }
    }
    // Owed places beyond the count a frame may draw become the one place that holds them all.
    if (left.size() > MAX_DAMAGE_PLACES) {
        SDL_Rect all = left.front().rect;
        int age = 0;
        for (const OwedPlace& place : left) {
            SDL_UnionRect(&all, &place.rect, &all);
            age = std::max(age, place.age);
        }
        left.assign(1, {all, age});
    }
    plan.owed.swap(left);
    plan.moved = true;
    plan.shift = damage->shift;
    plan.pixels = drawn;
    plan.whole_unless_composed = whole_allowed && plan.places.size() * facts.next->size() > MOST_PAIRS;
    return plan;
}

void frame_shown(MoveRoom& moves, FrameOutcome outcome) {
    FramePlan& plan = moves.plan;
    if (outcome == FrameOutcome::moved) {
        moves.owed.swap(plan.owed);
        moves.pixels_drawn = plan.pixels;
        moves.frames_since_whole = plan.refreshes ? 0 : moves.frames_since_whole + 1;
        return;
    }
    // What the server could not copy is not on screen: the frame went whole, and so do the next
    // ones for a while, as the window over ours is likely to stay.
    if (outcome == FrameOutcome::hidden) moves.moves_paused = MoveRoom::PAUSE_AFTER_HIDDEN;
    moves.owed.clear();
    moves.pixels_drawn = moves.budget_screen;
    moves.frames_since_whole = 0;
}

void frame_unchanged(MoveRoom& moves) {
    moves.pixels_drawn = 0;
}

void frame_measured(MoveRoom& moves, double seconds) {
    moves.budget.measured(moves.pixels_drawn, seconds);
}

}  // namespace platform::sdl
