#include "view/screens.h"

#include "audio/sound.h"
#include "state/game_state.h"
#include "state/phases.h"

namespace {

constexpr platform::Color BLACK{0, 0, 0};
constexpr platform::Color WHITE{255, 255, 255};
constexpr platform::Color RED{255, 0, 0};
constexpr platform::Color GOLD{255, 215, 0};

// Floor division, so that a picture wider than the screen is cut one pixel more on the left.
int floor_half(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

void draw_text_centred(GameState& state, platform::Font font, std::string_view text, platform::Color color, int cx,
                       int cy) {
    const platform::Size size = platform::measure_text(io(state), font, text);
    platform::draw_text(io(state), font, text, color, cx - size.width / 2, cy - size.height / 2);
}

void draw_title_screen(GameState& state) {
    platform::fill_screen(io(state), BLACK);
    if (const std::optional<platform::Size> picture = platform::load_picture_file(io(state), TITLE_PICTURE)) {
        platform::draw_picture_file(io(state), TITLE_PICTURE, floor_half(state.WIDTH - picture->width), 0);
        draw_text_centred(state, state.game_over_font, CONTROLS_LINE, WHITE, state.WIDTH / 2, picture->height + 40);
        draw_text_centred(state, state.game_over_font, CREDIT_LINE, WHITE, state.WIDTH / 2, picture->height + 70);
    } else {
        draw_text_centred(state, state.game_over_font, "GAME START", WHITE, state.WIDTH / 2, state.HEIGHT / 3);
        draw_text_centred(state, state.font, CONTROLS_LINE, WHITE, state.WIDTH / 2, state.HEIGHT / 2);
        draw_text_centred(state, state.font, CREDIT_LINE, WHITE, state.WIDTH / 2, state.HEIGHT / 2 + 40);
    }
    play_title_music(state);
}

namespace {

// Both end screens: one line in the large font, the cue, and the prompt once the phase's timer
// has reached the restart threshold.
void draw_end_screen(GameState& state, std::string_view title, platform::Color colour, int timer,
                     void (*cue)(GameState&)) {
    platform::fill_screen(io(state), BLACK);
    draw_text_centred(state, state.game_over_font, title, colour, state.WIDTH / 2, state.HEIGHT / 2);
    cue(state);
    if (timer >= PROMPT_FRAMES)
        draw_text_centred(state, state.font, CONTINUE_PROMPT, WHITE, state.WIDTH / 2, state.HEIGHT / 2 + 60);
}

}  // namespace

void draw_game_over_screen(GameState& state) {
    draw_end_screen(state, "GAME OVER", RED, state.game_over_timer, play_game_over_cue);
}

void draw_victory_screen(GameState& state) {
    draw_end_screen(state, "You won!", GOLD, state.win_timer, play_victory_music);
}

bool draw_full_screen(GameState& state) {
    // Game over before won: a fourth figure served during the game-over wait leaves the game-over
    // screen up, whose prompt then never shows (its timer has stopped) and whose cue starts no
    // victory music; the input hooks still restart once the win timer reaches the threshold.
    switch (current_phase(state, PhaseOrder::game_over_first)) {
        case Phase::title: draw_title_screen(state); return true;
        case Phase::game_over: draw_game_over_screen(state); return true;
        case Phase::won: draw_victory_screen(state); return true;
        case Phase::playing: return false;
    }
    return false;
}
