// The map loader on any bytes: it gives a grid that holds together, or one clear error line.
// The grid is compared with a plain reference split written from the file format alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "level/text_map.h"
#include "state/rules.h"

namespace {

constexpr std::size_t NOT_FOUND = std::string_view::npos;

// Strict UTF-8 decoding written independently of the game's decoder: take the sequence length
// from the lead byte, then reject overlong forms, surrogates and values above U+10FFFF.
// Gives the code points, or the offset of the first byte that starts no valid sequence.
bool reference_decode(std::string_view bytes, std::u32string& out, std::size_t& bad_offset) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t len = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
        bool ok = len != 0 && i + len <= bytes.size();
        char32_t cp = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok) ok = cp >= smallest[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) {
            bad_offset = i;
            return false;
        }
        out += cp;
        i += len;
    }
    return true;
}

bool is_break(char32_t cp) {
    return cp == U'\n' || cp == U'\r' || cp == 0x0B || cp == 0x0C || cp == 0x1C || cp == 0x1D || cp == 0x1E ||
           cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

std::vector<std::u32string> reference_rows(const std::u32string& text) {
    std::vector<std::u32string> rows;
    std::u32string row;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_break(text[i])) {
            row += text[i];
            continue;
        }
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        rows.push_back(row);
        row.clear();
    }
    if (!row.empty()) rows.push_back(row);
    return rows;
}

// Every cell holding one of `tiles` is in `cells`, exactly once, in row-major order.
void check_index(const TextMap& map, const std::vector<CellPos>& cells, std::u32string_view tiles, const char* what) {
    std::vector<CellPos> expected;
    for (std::size_t r = 0; r < map.rows.size(); ++r)
        for (std::size_t c = 0; c < map.rows[r].size(); ++c)
            if (tiles.find(map.rows[r][c]) != NOT_FOUND) expected.push_back({static_cast<int>(r), static_cast<int>(c)});
    FF_FUZZ_CHECK(cells == expected, "the %s index lists %zu cells, the grid has %zu", what, cells.size(),
                  expected.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const MapLoadResult result = parse_text_map(bytes, "level.txt");

    std::u32string text;
    std::size_t bad_offset = 0;
    const bool valid = reference_decode(bytes, text, bad_offset);

    if (!valid) {
        FF_FUZZ_CHECK(!result.map, "invalid UTF-8 at offset %zu was accepted", bad_offset);
        const std::string& error = result.error;
        FF_FUZZ_CHECK(!error.empty(), "no error text");
        FF_FUZZ_CHECK(error.rfind("level.txt ", 0) == 0, "the error does not name the file: %s", error.c_str());
        FF_FUZZ_CHECK(error.find('\n') == NOT_FOUND && error.find('\r') == NOT_FOUND, "error spans lines");
        const std::string where = "offset " + std::to_string(bad_offset) + ")";
        FF_FUZZ_CHECK(error.find(where) != NOT_FOUND, "expected %s in: %s", where.c_str(), error.c_str());
        return 0;
    }

    FF_FUZZ_CHECK(result.map.has_value(), "valid UTF-8 refused: %s", result.error.c_str());
    FF_FUZZ_CHECK(result.error.empty(), "an error text beside a map: %s", result.error.c_str());
    const TextMap& map = *result.map;
    for (const std::u32string& row : map.rows)
        for (char32_t cp : row) {
            FF_FUZZ_CHECK(cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF), "cell U+%X is no code point",
                          static_cast<unsigned>(cp));
            FF_FUZZ_CHECK(!is_break(cp), "a line break U+%04X inside a row", static_cast<unsigned>(cp));
        }
    const std::vector<std::u32string> expected = reference_rows(text);
    FF_FUZZ_CHECK(map.rows == expected, "%zu rows, the reference split gives %zu", map.rows.size(), expected.size());

    check_index(map, map.coin_cells, U"cC", "coin");
    check_index(map, map.torch_cells, U"tT", "torch");
    for (std::size_t row = 0; row < COLOURS.size(); ++row)
        check_index(map, map.pedestal_cells[row], std::u32string_view(&COLOURS[row].pedestal, 1), "pedestal");

    // Written back out with one LF after each row, the grid reads in again unchanged.
    std::string written;
    for (const std::u32string& row : map.rows) written += to_utf8(row) + "\n";
    const MapLoadResult again = parse_text_map(written, "again");
    FF_FUZZ_CHECK(again.map && again.map->rows == map.rows, "the grid does not survive writing it out");
    return 0;
}
