/*
 * Checks how a text level is cut into rows of code points, which errors bad or missing files give,
 * and how world positions map to cells and back. The parsing tests feed bytes straight to
 * parse_text_map, while the position tests ask a game built from rows. A cell is 64 units wide and
 * high, and rows may differ in length.
 */
#include "level/text_map.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fixture.h"

namespace {

std::vector<std::string> rows_of(const std::string& bytes) {
    MapLoadResult result = parse_text_map(bytes, "map");
    // This function returns a value, so it cannot use ASSERT_TRUE. The test goes on after a
    // failure, and the check below keeps it from reading a map that is not there.
    EXPECT_TRUE(result.map) << result.error;
    std::vector<std::string> rows;
    if (result.map)
        for (const auto& row : result.map->rows) rows.push_back(to_utf8(row));
    return rows;
}

struct SplitCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> rows;
};

TEST(TextMap, CutsRowsAtEveryLineBreak) {
    // Some literals are split after a hex escape because a following letter such as b would be
    // read as one more hex digit.
    const std::vector<SplitCase> cases{
        {"empty file", "", {}},
        {"LF", "ab\ncd", {"ab", "cd"}},
        {"CR LF is one break", "ab\r\ncd", {"ab", "cd"}},
        {"CR alone", "ab\rcd", {"ab", "cd"}},
        {"LF CR is two breaks", "ab\n\rcd", {"ab", "", "cd"}},
        {"VT FF FS GS RS",
         "a\x0b"
         "b\x0c"
         "c\x1c"
         "d\x1d"
         "e\x1e"
         "f",
         {"a", "b", "c", "d", "e", "f"}},
        {"NEL LS PS",
         "a\xc2\x85"
         "b\xe2\x80\xa8"
         "c\xe2\x80\xa9"
         "d",
         {"a", "b", "c", "d"}},
        {"final break adds no row", "ab\n", {"ab"}},
        {"two final breaks add one empty row", "ab\n\n", {"ab", ""}},
        {"a lone break is one empty row", "\n", {""}},
        {"empty middle line", "ab\n\ncd", {"ab", "", "cd"}},
        {"trailing blanks are cells", "ab  \ncd", {"ab  ", "cd"}},
        {"US (0x1F) and tab are cells", "a\x1f\tb", {"a\x1f\tb"}},
        {"byte-order mark is kept as a cell", "\xef\xbb\xbfX", {"\xef\xbb\xbfX"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(rows_of(c.bytes), c.rows) << c.name;
}

TEST(TextMap, EveryCodePointIsOneCell) {
    MapLoadResult result = parse_text_map("\xc5\xbe\xe2\x82\xac\xf0\x9f\x98\x80X\n\xef\xbb\xbfS", "map");
    ASSERT_TRUE(result.map);
    // The first three characters take two, three and four bytes but one cell each, so the X after
    // nine bytes is in column 3.
    ASSERT_EQ(result.map->rows[0].size(), 4u);
    EXPECT_EQ(result.map->rows[0][3], U'X');  // the cells after a non-ASCII one keep their columns
    EXPECT_EQ(result.map->rows[1], std::u32string(U"\uFEFFS"));
}

TEST(TextMap, InvalidUtf8NamesTheFileAndTheOffset) {
    // The offset is that of the first byte of the faulty sequence, not of the place where decoding
    // gave up: the text cut short is five bytes long but reports offset 3.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\xff"
         "abc",
         "offset 0"},
        {"ab\xc3(cd", "offset 2"},          // a lead byte without its continuation
        {"abc\xe2\x82", "offset 3"},        // cut short at the end
        {"a\xc0\xafz", "offset 1"},         // overlong
        {"a\xed\xa0\x80z", "offset 1"},     // a surrogate
        {"a\xf4\x90\x80\x80", "offset 1"},  // above U+10FFFF
    };
    for (const auto& [bytes, where] : cases) {
        MapLoadResult result = parse_text_map(bytes, "textova_mapa.txt");
        EXPECT_FALSE(result.map);
        EXPECT_NE(result.error.find("textova_mapa.txt"), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(where), std::string::npos) << result.error;
    }
}

TEST(TextMap, MissingFileIsAnErrorNamingIt) {
    fixture::TempFolder folder;
    platform::Platform io;
    MapLoadResult result = load_text_map(io, "textova_mapa.txt");
    EXPECT_FALSE(result.map);
    EXPECT_EQ(result.error, "Cannot read textova_mapa.txt: No such file or directory");
}

TEST(TextMap, TileAtWorldPointReadsXOutsideTheGrid) {
    // The rows have lengths 2, 6, 0 and 1, so a column that exists in one row can be outside
    // another.
    fixture::Game game({"ab", "cdefgh", "", "i"});
    struct Case {
        double x, y;
        char32_t tile;
    };
    // Positions must be rounded down: -0.5 / 64 truncated to an integer would be 0 and read column
    // 0 instead of X. In the second row x = 320 is column 5, its last cell, and 384 is column 6,
    // just past it. For 1e300 and NaN the range has to be tested before converting, since turning
    // such a double into an integer is undefined.
    const std::vector<Case> cases{
        {0, 0, U'a'},      {127.9, 63.9, U'b'}, {128, 0, U'X'},   // past the end of a short row
        {-0.5, 10, U'X'},  {10, -0.5, U'X'},                      // left of column 0, above row 0
        {320, 64, U'h'},   {384, 64, U'X'},     {10, 150, U'X'},  // a row of length 0
        {10, 200, U'i'},   {10, 256, U'X'},                       // below the last row
        {1e300, 10, U'X'}, {-1e300, 10, U'X'},  {std::nan(""), 0, U'X'},
    };
    for (const Case& c : cases) EXPECT_EQ(get_tile_at_world_pos(game.state, c.x, c.y), c.tile) << c.x << "," << c.y;
}

TEST(TextMap, StartIsTheFirstSRowByRow) {
    fixture::Game two({"    ", "  S S", " S"});
    // The result is the middle of the cell, not its corner: row 1, column 2 gives (160, 96).
    // Searching column by column would find the S in row 2, column 1 first.
    EXPECT_EQ(find_start_position(two.state), (std::pair<double, double>{2 * 64 + 32, 64 + 32}));
    fixture::Game none({"xx", "xx"});
    EXPECT_EQ(find_start_position(none.state), (std::pair<double, double>{640, 360}));
    fixture::Game empty({});
    // A level with no rows at all gives the same fallback position as one without an S.
    EXPECT_EQ(find_start_position(empty.state), (std::pair<double, double>{640, 360}));
}

}  // namespace
