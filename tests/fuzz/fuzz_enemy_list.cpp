// The enemy list reader on any bytes: every enemy it gives starts as the list format says, an
// error is one clear line naming the list line, and the number reader agrees with its grammar.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "level/enemies.h"
#include "level/utf8.h"

namespace {

constexpr std::size_t NOT_FOUND = std::string_view::npos;

std::size_t count_lines(std::string_view bytes) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            ++lines;
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        }
    }
    return lines + 1;
}

bool is_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// The grammar of a list number, checked apart from its value: blanks, a sign, digits with single
// underscores between them, blanks. Gives the digits without underscores and leading zeros
// ("0" for zero), with a leading '-' when negative; empty when the text does not match.
std::string canonical_number(std::u32string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string sign;
    if (!text.empty() && (text.front() == U'-' || text.front() == U'+')) {
        if (text.front() == U'-') sign = "-";
        text.remove_prefix(1);
    }
    std::string digits;
    char32_t previous = U'_';
    for (char32_t cp : text) {
        if (cp >= U'0' && cp <= U'9') {
            if (digits == "0") digits.clear();  // a leading zero
            digits += static_cast<char>(cp);
        } else if (cp != U'_' || previous == U'_') {
            return {};
        }
        previous = cp;
    }
    if (digits.empty() || previous == U'_') return {};
    if (digits == "0") return "0";
    return sign + digits;
}

void check_number_reader(std::u32string_view text) {
    const std::optional<int> value = parse_list_integer(text);
    const std::string canonical = canonical_number(text);
    if (value) {
        FF_FUZZ_CHECK(std::to_string(*value) == canonical, "read %d from text whose digits are '%s'", *value,
                      canonical.c_str());
        return;
    }
    if (canonical.empty()) return;
    // It matches the grammar, so only the 32-bit range can have refused it.
    const bool negative = canonical[0] == '-';
    const std::string digits = negative ? canonical.substr(1) : canonical;
    const std::string limit = negative ? "2147483648" : "2147483647";
    const bool fits = digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
    FF_FUZZ_CHECK(!fits, "refused '%s', which lies in the 32-bit range", canonical.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const EnemyListResult result = parse_enemy_list(bytes);

    if (result.error) {
        const std::string& error = *result.error;
        FF_FUZZ_CHECK(error.rfind("line ", 0) == 0, "the error names no line: %s", error.c_str());
        const std::size_t line = std::stoul(error.substr(5));
        FF_FUZZ_CHECK(line >= 1 && line <= count_lines(bytes), "line %zu of %zu", line, count_lines(bytes));
        FF_FUZZ_CHECK(find_invalid_utf8(error) == NOT_FOUND, "the error is not UTF-8 itself");
        for (unsigned char c : error) FF_FUZZ_CHECK(c >= 0x20 && c != 0x7F, "control byte 0x%02X in the error", c);
    }
    FF_FUZZ_CHECK(result.enemies.size() <= count_lines(bytes), "more enemies than lines");

    for (const Enemy& e : result.enemies) {
        FF_FUZZ_CHECK(e.current_col == e.col_start && e.direction == 1 && e.animation_frame == 0 && e.move_timer == 0,
                      "an enemy does not start at col_start walking right");
        FF_FUZZ_CHECK(e.x == e.col_start * 64.0 + 32 && e.y == e.row * 64.0 + 32, "centre is not the cell's centre");
        FF_FUZZ_CHECK(find_invalid_utf8(e.type) == NOT_FOUND, "type is not UTF-8");
        FF_FUZZ_CHECK(e.type.find_first_of("\r\n") == NOT_FOUND, "type holds a line end");
        FF_FUZZ_CHECK(e.type.find("::") == NOT_FOUND, "type holds a field separator");
        FF_FUZZ_CHECK(e.type.empty() || e.type[0] != '#', "a comment became an enemy");
        char32_t first = 0;
        if (!e.type.empty()) decode_utf8(e.type, 0, first);
        FF_FUZZ_CHECK(e.type.empty() || !is_space(first), "type starts with white space");
    }

    // The enemies written back out in the list format read in again unchanged.
    std::string written;
    bool writable = true;
    for (const Enemy& e : result.enemies) {
        writable = writable && (e.type.empty() || e.type.back() != ':');
        written += e.type + "::r=" + std::to_string(e.row) + "::a=" + std::to_string(e.col_start) +
                   "::b=" + std::to_string(e.col_end) + "::s=" + std::to_string(e.speed) + "\n";
    }
    if (writable && !written.empty()) {
        const EnemyListResult again = parse_enemy_list(written);
        FF_FUZZ_CHECK(!again.error && again.enemies.size() == result.enemies.size(), "re-reading failed");
        for (std::size_t i = 0; i < again.enemies.size(); ++i) {
            const Enemy &a = again.enemies[i], &b = result.enemies[i];
            FF_FUZZ_CHECK(a.type == b.type && a.row == b.row && a.col_start == b.col_start && a.col_end == b.col_end &&
                              a.speed == b.speed,
                          "enemy %zu changed on re-reading", i);
        }
    }

    // The number reader on the whole input, when it is short text.
    if (size <= 64 && find_invalid_utf8(bytes) == NOT_FOUND) {
        std::u32string text;
        for (std::size_t i = 0; i < bytes.size();) {
            char32_t cp;
            i += decode_utf8(bytes, i, cp);
            text += cp;
        }
        check_number_reader(text);
    }
    return 0;
}
