/*
 * Checks enemies from the text list to the damage they do. The parser tests pass text straight to
 * parse_enemy_list, and the loading test goes through enemy.txt in a temporary working directory.
 * The patrol and contact tests put enemies into a fixture::Game, call the game's functions on its
 * state, then read back positions, printed lines and sounds. One call of update_enemies stands for
 * one frame.
 */
#include "level/enemies.h"

#include <gtest/gtest.h>

#include "player/damage.h"
#include "shell/hooks.h"
#include "support/fixture.h"

namespace {

struct LineCase {
    const char* what;
    std::string line;
    // "skip": the line adds nothing; "!text": reading stops with an error containing text;
    // otherwise "type|row|col_start|col_end|speed".
    std::string expect;
};

// Joins the five fields in the form LineCase::expect uses, so one comparison covers the whole
// enemy and a failure prints both sides in full.
std::string describe(const Enemy& e) {
    return e.type + "|" + std::to_string(e.row) + "|" + std::to_string(e.col_start) + "|" + std::to_string(e.col_end) +
           "|" + std::to_string(e.speed);
}

TEST(EnemyList, EachLineGivesItsEnemyOrNothing) {
    const std::string nbsp = "\xc2\xa0", bom = "\xef\xbb\xbf";
    // The error cases name the part of the message that matters, not all of it. In the long-value
    // case, 100000 sevens and an x make 100001 characters, of which the message quotes the first
    // 60.
    const std::vector<LineCase> cases{
        {"the record's own names", "slime::row=5::col_start=3::col_end=6::speed=10", "slime|5|3|6|10"},
        {"other names", "bee::a=5::b=3::c=6::d=10", "bee|5|3|6|10"},
        {"no names", "fly::=5::=3::=6::=10", "fly|5|3|6|10"},
        {"blanks around values", "snail::row= 5 ::x=\t3::y=6 ::s= 10", "snail|5|3|6|10"},
        {"signs, zeros and underscores", "slime::r=+0_5::a=-3::b=1_000::s=007", "slime|5|-3|1000|7"},
        {"text after a second = is ignored", "bee::row=5=9::a=3::b=6::s=1", "bee|5|3|6|1"},
        {"fields after the fifth are ignored", "bee::r=1::a=2::b=3::s=4::extra", "bee|1|2|3|4"},
        {"line ends stripped, no-break space too", nbsp + "  fly::r=1::a=2::b=3::s=4 " + nbsp, "fly|1|2|3|4"},
        {"a blank before :: stays in the type", "slime ::r=1::a=2::b=3::s=4", "slime |1|2|3|4"},
        {"a byte-order mark stays in the type", bom + "bee::r=1::a=2::b=3::s=4", bom + "bee|1|2|3|4"},
        {"32-bit limits", "bee::r=2147483647::a=-2147483648::b=0::s=0", "bee|2147483647|-2147483648|0|0"},
        {"four fields", "slime::r=1::a=2::b=3", "skip"},
        {"empty", "   ", "skip"},
        {"comment", "# slime::r=1::a=2::b=3::s=4", "skip"},
        {"comment after blanks", "  #x", "skip"},
        {"a word for a number", "slime::row=five::a=2::b=3::s=4", "!field 2 (row)"},
        {"a fraction", "slime::r=1::a=2.5::b=3::s=4", "!field 3 (col_start)"},
        {"a blank between digits", "slime::r=1::a=2::b=3 4::s=4", "!field 4 (col_end)"},
        {"empty value", "slime::r=1::a=2::b=3::s=", "!field 5 (speed)"},
        {"no =", "slime::r=1::a2::b=3::s=4", "!no '='"},
        {"double underscore", "slime::r=1__0::a=2::b=3::s=4", "!field 2"},
        {"trailing underscore", "slime::r=10_::a=2::b=3::s=4", "!field 2"},
        {"sign apart from digits", "slime::r=- 1::a=2::b=3::s=4", "!field 2"},
        {"beyond 32 bits", "slime::r=2147483648::a=2::b=3::s=4", "!32-bit"},
        {"far beyond 64 bits", "slime::r=1::a=" + std::string(200, '9') + "::b=3::s=4", "!field 3"},
        {"a long value is shown cut short", "slime::r=1::a=" + std::string(100000, '7') + "x::b=3::s=4",
         "!'" + std::string(60, '7') + "'... (100001 characters)"},
        {"non-ASCII digits", "slime::r=\xd9\xa3::a=2::b=3::s=4", "!field 2"},
    };
    for (const LineCase& c : cases) {
        const EnemyListResult result =
            parse_enemy_list("bee::r=0::a=0::b=1::s=1\n" + c.line + "\nfly::r=9::a=0::b=1::s=1\n");
        if (c.expect[0] == '!') {
            // An assertion that ends the test is needed here, because the next lines dereference
            // the error.
            ASSERT_TRUE(result.error) << c.what;
            EXPECT_NE(result.error->find("line 2"), std::string::npos) << *result.error;
            EXPECT_NE(result.error->find(c.expect.substr(1)), std::string::npos) << *result.error;
            EXPECT_EQ(result.enemies.size(), 1u) << c.what << ": the enemy before stays, the ones after are not read";
            continue;
        }
        EXPECT_FALSE(result.error) << c.what << ": " << result.error.value_or("");
        const bool skipped = c.expect == "skip";
        ASSERT_EQ(result.enemies.size(), skipped ? 2u : 3u) << c.what;
        if (!skipped) {
            // Index 0 is the bee from the good line in front, so the tested enemy is at index 1.
            EXPECT_EQ(describe(result.enemies[1]), c.expect) << c.what;
        }
    }
}

TEST(EnemyList, LineEndsAreLfCrLfAndCrOnly) {
    // CR LF has to count as one line end. The literal is split after \x0b because a hex escape
    // takes in all hex digits that follow, and d is one.
    const EnemyListResult result = parse_enemy_list(
        "a::r=1::a=0::b=1::s=1\r\nb::r=2::a=0::b=1::s=1\rc\x0b"
        "d::r=3::a=0::b=1::s=1");
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.enemies.size(), 3u);
    EXPECT_EQ(result.enemies[2].type,
              "c\x0b"
              "d")
        << "a vertical tab inside a line is no line end";
}

TEST(EnemyList, InvalidUtf8StopsTheReadingAndKeepsEarlierLines) {
    const EnemyListResult result =
        parse_enemy_list("a::r=1::a=0::b=1::s=1\nb::r=\xff::a=0::b=1::s=1\nc::r=1::a=0::b=1::s=1\n");
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("line 2 is not valid UTF-8"), std::string::npos) << *result.error;
    // Enemy a was read before the bad byte and stays; c is well formed but comes after it, so it
    // is not read.
    EXPECT_EQ(result.enemies.size(), 1u);
}

TEST(EnemyList, LoadPrintsItsLinesAndKeepsWhatWasRead) {
    fixture::TempFolder folder;
    fixture::Game game({"   "});
    // With an enemy already in the list, the empty list below proves that a missing file clears
    // the old enemies.
    game.state.enemies.push_back(make_enemy("old", 0, 0, 1, 1));
    load_enemies(game.state);
    EXPECT_TRUE(game.state.enemies.empty());
    // Reading the lines also empties the record, so the comparison after the second load sees that
    // load's message alone.
    EXPECT_EQ(game.lines(), std::vector<std::string>{"enemy.txt not found"});

    folder.write("enemy.txt", "slime::row=5::col_start=3::col_end=6::speed=10\nbee::row=x::a=1::b=2::s=3\n");
    load_enemies(game.state);
    ASSERT_EQ(game.state.enemies.size(), 1u);
    EXPECT_EQ(game.lines(), std::vector<std::string>{
                                "Error loading enemies: enemy.txt line 2: field 2 (row) is not a whole number in the "
                                "32-bit range: 'x'"});
}

// The list's example: centre (224, 352), walking right, turning at 6 and at 3.
TEST(EnemyPatrol, WalksHalfATileAStepAndTurnsAtTheEnds) {
    Enemy e = make_enemy("slime", 5, 3, 6, 10);
    EXPECT_EQ(std::pair(e.x, e.y), std::pair(224.0, 352.0));
    fixture::Game game({" "});
    game.state.enemies = {e};
    std::vector<double> cols;
    // At speed 10 the enemy steps once in 10 frames, so 140 frames give 14 steps: six up to column
    // 6, six back to 3 and two up to 4.
    for (int frame = 0; frame < 140; ++frame) {
        update_enemies(game.state);
        // The state holds its own copy of the enemy, so e stays at the start and the moving one
        // must be read from the state.
        const Enemy& now = game.state.enemies[0];
        // The timer is back at 0 on the frames where a step was made, which leaves one column per
        // step.
        if (now.move_timer == 0) cols.push_back(now.current_col);
    }
    EXPECT_EQ(cols, (std::vector<double>{3.5, 4, 4.5, 5, 5.5, 6, 5.5, 5, 4.5, 4, 3.5, 3, 3.5, 4}));
    EXPECT_EQ(game.state.enemies[0].x, 4 * 64 + 32);
    EXPECT_EQ(game.state.enemies[0].animation_frame, 14);
}

TEST(EnemyPatrol, SpeedZeroStepsEveryFrameAndAnInvertedRangeSwings) {
    fixture::Game game({" "});
    // The range runs from 5 down to 3. The first step still goes right, to 5.5; then the enemy
    // walks left past 3 and turns at 2.5. With speed 0 there is no waiting, so the column is
    // recorded on all 8 frames.
    game.state.enemies = {make_enemy("bee", 0, 5, 3, 0)};
    std::vector<double> cols;
    for (int frame = 0; frame < 8; ++frame) {
        update_enemies(game.state);
        cols.push_back(game.state.enemies[0].current_col);
    }
    EXPECT_EQ(cols, (std::vector<double>{5.5, 5, 4.5, 4, 3.5, 3, 2.5, 3}));
}

TEST(EnemyPictures, ByTypeDirectionAndStep) {
    // A new enemy faces right at animation frame 0, which gives the a2 picture.
    Enemy e = make_enemy("snail", 0, 0, 5, 1);
    EXPECT_STREQ(enemy_picture(e), "enemy/snail_walk_a2.png");
    e.animation_frame = 3;
    EXPECT_STREQ(enemy_picture(e), "enemy/snail_walk_b2.png");
    e.direction = -1;
    EXPECT_STREQ(enemy_picture(e), "enemy/snail_walk_b.png");
    e.type = "slime";
    e.animation_frame = 4;
    EXPECT_STREQ(enemy_picture(e), "enemy/slime_normal_walk_a.png");
    // The type must match exactly. The parser keeps a blank before the first ::, so such an enemy
    // loads but gets a null picture.
    e.type = "slime ";
    EXPECT_EQ(enemy_picture(e), nullptr);
}

TEST(EnemyContact, OneHitByTheEarlierEnemyOrABlockedLineForEach) {
    fixture::Game game({"   "});
    // The centres are (32, 32) and (96, 32), so the point (60, 40) is 28 and 36 pixels away across
    // and 8 down, touching both. Health still drops by one, to 9, and a type without a picture can
    // hurt.
    game.state.enemies = {make_enemy("unknown", 0, 0, 1, 1), make_enemy("bee", 0, 1, 2, 1)};
    EXPECT_TRUE(check_enemy_collision(game.state, 60, 40));
    EXPECT_EQ(game.lines(), std::vector<std::string>{"Enemy damage taken! Health: 9, invincible for 96 ticks"});
    EXPECT_EQ(game.effects(), std::vector<std::string>{fixture::HURT});
    // A fixed timer makes the number in the message predictable. Both enemies touch the point, so
    // two equal lines are expected.
    game.state.invincibility_timer = 50;
    EXPECT_FALSE(check_enemy_collision(game.state, 60, 40));
    EXPECT_EQ(game.lines(), std::vector<std::string>(2, "Enemy damage blocked by invincibility! 50 ticks remaining"));
    EXPECT_FALSE(check_enemy_collision(game.state, 32 + 64, 32)) << "64 pixels apart is no contact";
}

}  // namespace
