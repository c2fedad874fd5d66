#pragma once
// What `check` finds in a level: each finding with its file, line and column (from 1).

#include <string>
#include <vector>

#include "level_files.h"

namespace level_tool {

struct Finding {
    enum class Severity { error, warning };
    Severity severity = Severity::warning;
    std::string file;
    int line = 1;
    int column = 1;
    std::string message;
};

// Every finding of the level, errors and warnings in the order of the files; `search` runs the
// checks registered below too.
std::vector<Finding> check_level(const LevelFiles& level, bool search = true);

// Checks that need more than the level's face, such as whether it can be won at all, register
// themselves here with one line (static const CheckRegistration reach{&check_reachability};) and
// run after the ones above, on a level whose map loads.
using ExtraCheck = void (*)(const LevelFiles& level, std::vector<Finding>& findings);
struct CheckRegistration {
    explicit CheckRegistration(ExtraCheck check);
};

// "FILE:LINE:COLUMN: error: message" lines and a closing count, or the same as JSON.
std::string format_findings(const std::vector<Finding>& findings);
std::string format_findings_json(const std::vector<Finding>& findings);

}  // namespace level_tool
