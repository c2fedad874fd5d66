/*
 * Turns outside text into one-line printable form. append_escaped does the work, decoding one
 * UTF-8 character at a time; quote_text adds a fitting pair of quotes, escape_text adds none, and
 * format_name_list joins quoted names.
 */
#include "level/text_format.h"

#include <cstdio>

#include "level/utf8.h"

namespace {

// `digits` is a minimum, padded with zeros: 7 with two digits after "\x" gives "\x07".
void append_hex(std::string& out, const char* prefix, unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
    out += buffer;
}

// Code points a terminal may act on rather than show: line and paragraph separators and the
// invisible direction and format marks.
bool is_invisible_control(char32_t cp) {
    return cp == 0x2028 || cp == 0x2029 || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

// The escapes of quote_text; `quote` is the enclosing quote, or 0 for none.
void append_escaped(std::string& out, std::string_view text, char quote) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(text, i, cp);
        // Only one byte is skipped, so decoding resumes at the next one and valid text after a bad
        // byte is kept.
        if (len == 0) {
            append_hex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
            ++i;
            continue;
        }
        if (cp == '\\')
            out += "\\\\";
        else if (cp == '\t')
            out += "\\t";
        else if (cp == '\n')
            out += "\\n";
        else if (cp == '\r')
            out += "\\r";
        else if (quote && cp == static_cast<char32_t>(quote))
            (out += '\\') += quote;
        else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
            append_hex(out, "\\x", cp, 2);
        else if (is_invisible_control(cp))
            append_hex(out, "\\u", cp, 4);
        else
            out.append(text.substr(i, len));
        i += len;
    }
}

}  // namespace

std::string quote_text(std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    // Text holding both kinds keeps single quotes, and append_escaped puts a backslash before each
    // single quote inside.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    append_escaped(out, text, quote);
    out += quote;
    return out;
}

std::string escape_text(std::string_view text) {
    std::string out;
    // With 0 as the quote, both kinds of quote pass unchanged, but backslashes are still doubled.
    append_escaped(out, text, 0);
    return out;
}

std::string format_name_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += quote_text(names[i]);
    }
    return out + "]";
}
