#pragma once
// Writing outside text (file names, values read from files) into diagnostic lines safely.

#include <string>
#include <string_view>
#include <vector>

// One item written as a quoted literal: single quotes, or double quotes when the text holds a
// single quote and no double quote; a backslash is doubled; tab, line feed, carriage return and
// the enclosing quote become backslash escapes. Other control characters (and bytes that are not
// UTF-8) become \xNN, so that nothing read from outside can steer the terminal.
std::string quote_text(std::string_view utf8);
// The same escapes without the quotes, for text that ends a line (a folder's path).
std::string escape_text(std::string_view utf8);

// A list of names: ['images', 'sounds'], or [] when empty.
std::string format_name_list(const std::vector<std::string>& names);
