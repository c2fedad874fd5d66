#pragma once
// The small text of a Tiled map: bytes made safe for XML as %XX, hex, plain numbers and the run
// lengths a map property holds its lists in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace level_tool::tiled_format {

// The byte of two hex digits, or -1.
int hex_byte(char high, char low);
// Plain decimal digits and nothing else (no sign, no space), without overflow.
std::optional<std::uint64_t> whole_number(std::string_view text);

// Bytes XML cannot hold, and '%', become %XX; decode() gives them back, or none for a damaged escape.
std::string encode(std::string_view bytes);
std::optional<std::string> decode(std::string_view text);
// Bytes as hex, "-" for none, and back.
std::string hex_of(std::string_view bytes);
std::optional<std::string> bytes_of_hex(const std::string& hex);

// "0A*29,-": each item a break in hex ("-" none), "*N" repeating it.
std::string run_lengths(const std::vector<std::string>& items);
// At most `limit` items: a count is checked before anything is made of it.
std::optional<std::vector<std::string>> expand_run_lengths(std::string_view text, std::size_t limit);

bool is_blank(char ch);

}  // namespace level_tool::tiled_format
