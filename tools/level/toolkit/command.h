#pragma once
// The commands of four-figures-level. Each command registers itself from its own file with one
// line, e.g.
//
//   static const level_tool::Registration solve{{"solve", "find a winning run", SOLVE_HELP, run_solve}};
//
// and the program lists them, runs them and gives each its --help.

#include <string>
#include <string_view>
#include <vector>

namespace level_tool {

struct Command {
    std::string_view name;
    std::string_view summary;  // one line for the command list
    std::string_view help;     // the whole --help text: usage line first
    // Runs with the arguments after the command's name; gives the exit status.
    int (*run)(const std::vector<std::string>& arguments);
};

struct Registration {
    explicit Registration(const Command& command);
};

// Every registered command, by name.
const std::vector<Command>& commands();

// Options shared by the commands: "--name value" pairs, "--flag" and plain words.
struct Arguments {
    std::vector<std::string> words;
    std::vector<std::string> flags;                           // --strict, --json
    std::vector<std::pair<std::string, std::string>> values;  // -o FILE
    std::string error;                                        // an unknown option, or a value missing
    bool has(std::string_view flag) const;
    const std::string* value(std::string_view name) const;
};
// Reads `arguments`; `flags` and `valued` list the options the command knows.
Arguments parse_arguments(const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags,
                          const std::vector<std::string_view>& valued);

// Prints "four-figures-level NAME: message" on standard error and gives `status`.
int fail(std::string_view command, std::string_view message, int status = 1);

}  // namespace level_tool
