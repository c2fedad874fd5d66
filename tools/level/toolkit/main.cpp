// four-figures-level: the level author's tools, built on the game's own loader and legend.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "command.h"

namespace level_tool {

namespace {
// A static inside the function is built on first use. Registrations in other source files run
// before main in no fixed order, so a plain global vector might not exist yet when they insert.
std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}
}  // namespace

// Inserting at the upper bound keeps the list sorted by name whatever order the files register in.
// The Command is copied but its string_views are not, so their text must live as long as the
// program, as literals do.
Registration::Registration(const Command& command) {
    std::vector<Command>& all = registry();
    all.insert(std::upper_bound(all.begin(), all.end(), command,
                                [](const Command& a, const Command& b) { return a.name < b.name; }),
               command);
}

const std::vector<Command>& commands() {
    return registry();
}

bool Arguments::has(std::string_view flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}
// The pointer leads into `values`: it lasts only while this Arguments lives and no further value
// is added.
const std::string* Arguments::value(std::string_view name) const {
    for (const auto& [key, text] : values)
        if (key == name) return &text;
    return nullptr;
}

// Stops at the first error and returns what was read up to there, so a caller checks `error`
// before using the rest.
Arguments parse_arguments(const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags,
                          const std::vector<std::string_view>& valued) {
    Arguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word.empty()) {
            // Taken as the current folder, it would quietly check or write the wrong level.
            parsed.error = "an empty argument ('') names nothing";
            return parsed;
        } else if (word.size() < 2 || word[0] != '-') {
            // A lone "-" lands here as well, being shorter than two characters.
            parsed.words.push_back(word);
        } else if (std::find(flags.begin(), flags.end(), word) != flags.end()) {
            parsed.flags.push_back(word);
        } else if (std::find(valued.begin(), valued.end(), word) != valued.end()) {
            if (i + 1 >= arguments.size()) {
                parsed.error = word + " needs a value";
                return parsed;
            }
            if (parsed.value(word)) {
                parsed.error = word + " is given twice";
                return parsed;
            }
            // The next argument is taken as it stands, even if it begins with a dash, and stepping
            // `i` keeps it from being read as an option: "-o --scale" names a file "--scale".
            parsed.values.emplace_back(word, arguments[++i]);
        } else {
            parsed.error = "unknown option " + word;
            return parsed;
        }
    }
    return parsed;
}

// Gives the status back so that a command can end with `return fail(...)`; the commands pass 2 for
// wrong usage and leave 1 for other failures.
int fail(std::string_view command, std::string_view message, int status) {
    std::cerr << "four-figures-level " << command << ": " << message << "\n";
    return status;
}

}  // namespace level_tool

namespace {

void list_commands(std::ostream& out) {
    out << "Usage: four-figures-level COMMAND [OPTIONS]\n"
           "The level author's tools of Four Figures. A level is a folder holding textova_mapa.txt and\n"
           "enemy.txt (by default the current folder).\n\nCommands:\n";
    for (const level_tool::Command& command : level_tool::commands()) {
        std::string name(command.name);
        // Pads to 14 columns without cutting a longer name: "new" gets 11 spaces.
        name.resize(std::max<std::size_t>(name.size(), 14), ' ');
        out << "  " << name << command.summary << "\n";
    }
    out << "\n'four-figures-level COMMAND --help' describes one command; the manual page is four-figures-level(6).\n";
}

// What standard output could not take is an error like any other: a report lost to a full disk
// or a closed stream must not pass for one given.
int with_output_written(int status) {
    // Cleared so that a value found after the flushes comes from them. An earlier failed write may
    // leave it at 0, and then the general wording is used.
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    // Saved before anything else is printed, as writing to std::cerr could change errno.
    const int error = errno;
    if (flushed && !std::ferror(stdout) && std::cout) return status;
    std::cerr << "four-figures-level: cannot write to standard output: "
              << (error ? std::strerror(error) : "a write failed") << "\n";
    return 1;
}

int run(int argc, char** argv) {
    // With argc at 0 there is no program name to skip, and the range must stay empty.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (arguments.empty()) {
        // Giving no command is a usage error, so the list goes to standard error with status 2;
        // asked for by name, it goes to standard output with 0.
        list_commands(std::cerr);
        return 2;
    }
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        list_commands(std::cout);
        return 0;
    }
    for (const level_tool::Command& command : level_tool::commands()) {
        if (command.name != arguments[0]) continue;
        arguments.erase(arguments.begin());
        // Looked for among all the arguments before the command parses them, so --help wins even
        // beside options that would be refused.
        if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
            std::cout << command.help;
            return 0;
        }
        return command.run(arguments);
    }
    std::cerr << "four-figures-level: unknown command '" << arguments[0] << "'\n\n";
    list_commands(std::cerr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Whatever ran out (a huge map, a search), the tool says so rather than aborting.
        std::cerr << "four-figures-level: out of memory (" << (argc > 1 ? argv[1] : "") << ")\n";
        // Output printed before memory ran out is still flushed and checked; the status is 1
        // either way.
        return with_output_written(1);
    }
    return with_output_written(status);
}
