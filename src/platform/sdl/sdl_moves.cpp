// Whether a frame goes to the screen as the picture already there, moved by the X server, with
// only its damage drawn and sent, or is drawn and sent whole; and, in the frame loop, what each
// way has cost. Everything that decides this is here; sdl_frame.cpp carries the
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
    moves.sent = MoveRoom::Sent::nothing;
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
    plan.whole_unless_composed = false;
    plan.scrolled = false;
    const std::int64_t screen = std::int64_t{facts.width} * facts.height;
    plan.pixels = screen;

    if (moves.moves_paused > 0) --moves.moves_paused;
    if (!facts.server_can_move || !moves.server_moves || moves.moves_paused > 0 || !facts.screen_trusted || screen <= 0)
        return plan;
    const std::optional<Damage> damage =
        moves.damage_finder.find(*facts.shown, *facts.next, *facts.changed, facts.width, facts.height);
    if (!damage) return plan;
    std::int64_t total = 0;
    for (const SDL_Rect& rect : damage->rects) total += area(rect);
    if (moves.frames_since_whole + 1 >= MoveRoom::FULL_FRAME_EVERY || better_whole(total, damage->rects.size(), screen))
        return plan;
    // A frame that only changes in places is moved whatever it costs: it sends a part of what the
    // whole would. A scrolled one has the server copy the screen, which may cost it more than
    // taking the picture whole: the frames measured decide.
    plan.scrolled = damage->shift.x != 0 || damage->shift.y != 0;
    const int direction = FrameCosts::direction(damage->shift.x, damage->shift.y);
    if (plan.scrolled && moves.frame_loop && !moves.costs.move(total, direction)) return plan;
    plan.moved = true;
    plan.shift = damage->shift;
    plan.places = damage->rects;
    plan.pixels = total;
    plan.whole_unless_composed = plan.places.size() * facts.next->size() > MOST_PAIRS;
    return plan;
}

void frame_shown(MoveRoom& moves, FrameOutcome outcome) {
    FramePlan& plan = moves.plan;
    moves.sent_game_seconds = -1;
    if (outcome == FrameOutcome::moved) {
        moves.sent = plan.scrolled ? MoveRoom::Sent::scrolled : MoveRoom::Sent::nothing;
        moves.sent_pixels = plan.pixels;
        moves.sent_direction = FrameCosts::direction(plan.shift.x, plan.shift.y);
        ++moves.frames_since_whole;
        return;
    }
    // What the server could not copy is not on screen: the frame went whole, and so do the next
    // ones for a while, as the window over ours is likely to stay.
    moves.sent = outcome == FrameOutcome::whole ? MoveRoom::Sent::whole : MoveRoom::Sent::nothing;
    if (outcome == FrameOutcome::hidden) moves.moves_paused = MoveRoom::PAUSE_AFTER_HIDDEN;
    moves.frames_since_whole = 0;
}

void frame_unchanged(MoveRoom& moves) {
    moves.sent = MoveRoom::Sent::nothing;
}

void frame_measured(MoveRoom& moves, double seconds) {
    if (moves.sent != MoveRoom::Sent::nothing) moves.sent_game_seconds = std::max(0.0, seconds - moves.waited_seconds);
}

void server_measured(MoveRoom& moves, double seconds) {
    if (moves.sent != MoveRoom::Sent::nothing && moves.sent_game_seconds >= 0 && seconds >= 0) {
        const double cost = moves.sent_game_seconds + seconds;
        if (moves.sent == MoveRoom::Sent::whole)
            moves.costs.whole(cost);
        else
            moves.costs.moved(moves.sent_pixels, cost, moves.sent_direction);
    }
    moves.sent = MoveRoom::Sent::nothing;
    moves.sent_game_seconds = -1;
}

}  // namespace platform::sdl
