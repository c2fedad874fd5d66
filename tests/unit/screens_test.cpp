/*
 * Draws the title and end screens into a list of recorded draw calls and compares what is drawn,
 * where and in which font with positions worked out for a window 1280 pixels wide. Each test sets
 * up a game state, takes one picture through frame() and builds the expected texts with centred(),
 * so neither a display nor real fonts are involved.
 */
#include "view/screens.h"

#include <gtest/gtest.h>

#include "shell/hooks.h"
#include "support/fixture.h"

namespace {

using Kind = platform::DrawCall::Kind;

struct Drawn {
    std::string what;
    double x, y;
    int font;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

std::ostream& operator<<(std::ostream& out, const Drawn& d) {
    return out << d.what << " @" << d.x << "," << d.y << " f" << d.font;
}

// The record is emptied before drawing, so the result holds this frame alone. Fills are left out
// of the result but stay in game.io.draws, where a test can still read details such as the colour.
std::vector<Drawn> frame(fixture::Game& game) {
    game.io.draws.clear();
    draw(game.state);
    std::vector<Drawn> out;
    for (const auto& d : game.io.draws)
        if (d.kind != Kind::fill) out.push_back({d.name, d.x, d.y, d.font.id});
    return out;
}

// Top-left corner of a recorded text centred on (cx, cy).
Drawn centred(std::string_view text, int font, int cx, int cy) {
    // Both halves are integer divisions: a text 101 pixels wide centred on 640 starts at 640 - 50
    // = 590.
    const platform::Size size = platform::recorded_text_size(platform::Font{font}, text);
    return {std::string(text), static_cast<double>(cx - size.width / 2), static_cast<double>(cy - size.height / 2),
            font};
}

TEST(TitleScreen, PictureAtTheTopCentreWithTheTwoLinesUnderIt) {
    struct Case {
        int picture_width;
        // Expected left edge: half of 1280 minus the width, rounded down. Width 1283 gives -1.5
        // and so -2, where plain C++ integer division would give -1.
        int x;
    };
    // An excess of one pixel is cut on the left only; an odd excess one more on the left.
    for (const Case c : {Case{1000, 140}, Case{1280, 0}, Case{1281, -1}, Case{1283, -2}}) {
        fixture::Game game({" "});
        game.state.game_started = false;
        game.io.picture_files[TITLE_PICTURE] = {c.picture_width, 600};
        EXPECT_EQ(frame(game), (std::vector<Drawn>{{TITLE_PICTURE, static_cast<double>(c.x), 0, 0},
                                                   centred(CONTROLS_LINE, 40, 640, 640),
                                                   centred(CREDIT_LINE, 40, 640, 670)}))
            << c.picture_width;
    }
}

TEST(TitleScreen, FallbackLayoutWithoutAPicture) {
    fixture::Game game({" "});
    game.state.game_started = false;
    EXPECT_EQ(frame(game),
              (std::vector<Drawn>{centred("GAME START", 40, 640, 240), centred(CONTROLS_LINE, 20, 640, 360),
                                  centred(CREDIT_LINE, 20, 640, 400)}));
    // The first frame already failed to find the picture, so this passes only if that failure is
    // not remembered.
    game.io.picture_files[TITLE_PICTURE] = {1280, 600};
    EXPECT_EQ(frame(game).front().what, TITLE_PICTURE) << "a picture that appears later is shown from then on";
}

TEST(EndScreens, PromptAppearsAfterOneHundredEightyFrames) {
    struct Case {
        const char* title;
        platform::Color colour;
        bool lost;
    };
    for (const Case c : {Case{"GAME OVER", {255, 0, 0}, true}, Case{"You won!", {255, 215, 0}, false}}) {
        fixture::Game game({" "});
        if (c.lost)
            game.state.current_health = 0;
        else
            game.state.has_pink_player = game.state.has_purple_player = game.state.has_yellow_player =
                game.state.has_green_player = true;
        // Stops one update short of the limit; the update after the checks is number 180 and
        // brings the prompt.
        for (int i = 0; i < 179; ++i) update(game.state);
        EXPECT_EQ(frame(game), std::vector<Drawn>{centred(c.title, 40, 640, 360)}) << c.title;
        EXPECT_EQ(game.io.draws.back().color, c.colour);
        update(game.state);
        EXPECT_EQ(frame(game),
                  (std::vector<Drawn>{centred(c.title, 40, 640, 360), centred(CONTINUE_PROMPT, 20, 640, 420)}))
            << c.title;
    }
}

}  // namespace
