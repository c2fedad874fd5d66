/*
 * Turns raw bytes into text that an XML or JSON map can hold, and reads such text back. The
 * writers and readers come in pairs: encode with decode, hex_of with bytes_of_hex, run_lengths
 * with expand_run_lengths. The last two pairs work in layers: line breaks become hex items first,
 * then runs of equal items are shortened. Text that does not fit the form gives no value, so the
 * callers can report a damaged property.
 */
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "level/utf8.h"

namespace level_tool::tiled_format {

namespace {

int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

}  // namespace

// The result is an int so that -1 stays apart from the byte FF, which is 255.
int hex_byte(char high, char low) {
    const int a = hex_digit(high), b = hex_digit(low);
    return a < 0 || b < 0 ? -1 : a * 16 + b;
}

// Unsigned from_chars takes neither a sign nor a leading space. Comparing `end` refuses "12x", and
// a number beyond 64 bits comes back with an error status.
std::optional<std::uint64_t> whole_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || status != std::errc() || end != text.data() + text.size() || text[0] == '+')
        return std::nullopt;
    return value;
}

std::string encode(std::string_view bytes) {
    std::string out;
    char32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t len = decode_utf8(bytes, i, cp);
        // `len` is tested before `cp`, which keeps its old value when decoding fails. Escaping
        // goes byte by byte: U+FFFE loses its first byte to %EF, and the two left over are no
        // longer valid alone, which gives %EF%BF%BE.
        const bool plain = len > 0 && b != '%' && b >= 0x20 && b != 0x7F && cp != 0xFFFE && cp != 0xFFFF;
        if (plain) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", b);
            out += code;
            i += 1;
        }
    }
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' without two hex digits behind it refuses the whole text, as in "100%". The step of
        // 2 and the loop's own step together pass the escape.
        const int value = i + 2 < text.size() ? hex_byte(text[i + 1], text[i + 2]) : -1;
        if (value < 0) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

std::string hex_of(std::string_view bytes) {
    std::string out;
    char code[3];
    // The loop variable is unsigned because a negative char would be widened and print more than
    // two digits.
    for (unsigned char b : bytes) {
        std::snprintf(code, sizeof code, "%02X", b);
        out += code;
    }
    return out.empty() ? "-" : out;
}

// "0A", "0A" and "-" become "0A*2,-". Items must hold neither ',' nor '*', which is true of what
// hex_of writes.
std::string run_lengths(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size();) {
        std::size_t j = i;
        while (j < items.size() && items[j] == items[i]) ++j;
        if (!out.empty()) out += ',';
        out += items[i];
        if (j - i > 1) out += '*' + std::to_string(j - i);
        i = j;
    }
    return out;
}

std::optional<std::vector<std::string>> expand_run_lengths(std::string_view text, std::size_t limit) {
    std::vector<std::string> items;
    std::size_t from = 0;
    // The "<=" lets an empty text, or the place after a closing comma, yield an empty item, which
    // bytes_of_hex then refuses. After the last item `from` is size + 1, which ends the loop.
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        std::string_view item = text.substr(from, comma - from);
        std::uint64_t count = 1;
        if (const std::size_t star = item.find('*'); star != std::string_view::npos) {
            const std::optional<std::uint64_t> n = whole_number(item.substr(star + 1));
            if (!n || *n < 1) return std::nullopt;
            count = *n;
            item = item.substr(0, star);
        }
        // items.size() never exceeds `limit`, so the subtraction cannot wrap, and a huge count is
        // refused before memory is taken for it.
        if (count > limit - items.size()) return std::nullopt;
        items.insert(items.end(), static_cast<std::size_t>(count), std::string(item));
        from = comma + 1;
    }
    return items;
}

std::optional<std::string> bytes_of_hex(const std::string& hex) {
    if (hex == "-") return std::string();
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int value = hex_byte(hex[i], hex[i + 1]);
        if (value < 0) return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

bool is_blank(char ch) {
    return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
}

}  // namespace level_tool::tiled_format
