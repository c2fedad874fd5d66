/*
 * Checks how a list of names is quoted and escaped for printing on one line.
 */
#include "level/text_format.h"

#include <gtest/gtest.h>

namespace {

TEST(NameList, QuotesAndEscapesEachItem) {
    // Double quotes are used only for a name with a single quote and no double quote; with both,
    // the single one is escaped.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, "[]"},
        {{"images", "sounds"}, "['images', 'sounds']"},
        {{"it's"}, "[\"it's\"]"},
        {{"say \"hi\""}, "['say \"hi\"']"},
        {{"both ' and \""}, "['both \\' and \"']"},
        {{"back\\slash"}, "['back\\\\slash']"},
        {{"tab\tline\ncr\r"}, "['tab\\tline\\ncr\\r']"},
        {{"esc\x1b[2J", "del\x7f"}, "['esc\\x1b[2J', 'del\\x7f']"},
        {{"bad\xff"}, "['bad\\xff']"},
    };
    for (const auto& [names, text] : cases) EXPECT_EQ(format_name_list(names), text);
    // The literal is split because b and a are hex digits and would extend the \xa1 escape.
    EXPECT_EQ(format_name_list({"\xc5\xbe\xc3\xa1"
                                "ba"}),
              "['\xc5\xbe\xc3\xa1"
              "ba']")
        << "printable text stays as it is";
}

}  // namespace
