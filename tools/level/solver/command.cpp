// The `solve` command of the level toolkit.

#include <filesystem>
#include <ostream>

#include "level/enemies.h"
#include "level/text_map.h"
#include "platform/common/replay_script.h"
#include "platform/posix/posix.h"
#include "solver.h"

namespace {

// The defaults named here are only text. Those for the folder and the output are set at the top of
// solve_command, and the two limits come from solver::Limits, so a change there must be repeated
// here.
constexpr const char* USAGE =
    "Usage: four-figures-level solve [FOLDER] [--no-hits] [--max-seconds N] [--max-states N] [-o RUN]\n"
    "Searches for a run that wins the level in FOLDER (default: the current folder), playing the game's own\n"
    "rules frame by frame. A run found is replayed from a fresh start-up to check it wins, then written to\n"
    "RUN (default run.txt) in the replay format (four-figures --replay RUN plays it).\n"
    "  --no-hits          only a run that never loses health\n"
    "  --max-seconds N    give up after N seconds of search (default 60)\n"
    "  --max-states N     give up a search after N distinct game states (default 20000000)\n"
    "A level is called unwinnable only with a proof; a search that ends without one says what it left out.\n"
    "Exit status: 0 a run was found, 1 none was found, 2 bad arguments or a level that does not start.\n";

// A positive whole number of the command line (ASCII digits only, at most a trillion), or nothing.
bool read_number(const std::string& text, long& value) {
    // The length is capped before any arithmetic: 13 digits reach at most 9999999999999, which a
    // 64-bit long holds, so the loop cannot overflow. Leading zeros count towards the length.
    if (text.empty() || text.size() > 13) return false;
    value = 0;
    for (const char c : text) {
        // A sign, space or decimal point fails here as well. By then `value` may hold the digits
        // read so far ("12x" leaves 12), so callers may use it only when the result is true.
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Thirteen digits can still exceed the limit, and "0" passes the digit test, so both ends are
    // checked here.
    return value > 0 && value <= 1'000'000'000'000;
}

}  // namespace

// The view points at a string literal, which lives as long as the program, so the caller may keep
// it.
std::string_view solve_help() {
    return USAGE;
}

// Works in a fixed order: arguments, output file, search, report, then writing the run. Status 2
// covers bad arguments, a level that does not start and an output that cannot be written; 1 means
// the search ended without a win.
int solve_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    solver::Limits limits;
    std::string folder = ".";
    std::string output = "run.txt";
    bool folder_given = false, output_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop's own
        // step then passes over it. It gives null when the option comes last, and accepts a value
        // that begins with a dash.
        const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        long number = 0;
        if (arg == "--help" || arg == "-h") {
            out << USAGE;
            // Arguments are handled from left to right, so a bad one before --help is still
            // reported as an error.
            return 0;
        } else if (arg == "--no-hits") {
            limits.no_hits = true;
        } else if (arg == "--max-seconds" || arg == "--max-states") {
            const std::string* text = value();
            if (!text || !read_number(*text, number)) {
                err << "solve: " << arg << " takes a positive whole number, at most 1000000000000\n" << USAGE;
                return 2;
            }
            // Both limits share the parsing above and differ only in where the number goes. When
            // one is repeated the last value holds, unlike -o, which is refused the second time.
            if (arg == "--max-seconds")
                limits.max_seconds = static_cast<double>(number);
            else
                limits.max_states = number;
        } else if (arg == "-o" || arg == "--output") {
            const std::string* text = value();
            if (!text || text->empty()) {
                err << "solve: " << arg << " takes a file name\n" << USAGE;
                return 2;
            }
            if (output_given) {
                err << "solve: -o is given twice\n" << USAGE;
                return 2;
            }
            output = *text;
            output_given = true;
        } else if (arg.empty()) {
            // Taken as a folder, an empty name joined with the map's file name would give a path
            // in the current folder, and the wrong level could be searched without notice.
            err << "solve: an empty argument ('') names nothing\n" << USAGE;
            return 2;
        } else if (!arg.empty() && arg[0] == '-') {
            err << "solve: unknown option '" << arg << "'\n" << USAGE;
            return 2;
        } else if (folder_given) {
            err << "solve: one level folder only (found '" << folder << "' and '" << arg << "')\n" << USAGE;
            return 2;
        } else {
            folder = arg;
            folder_given = true;
        }
    }

    // The run's file by the rule of every output: found unwritable before the search, never the
    // level's own files, written whole into a regular file and into a device or pipe as it is.
    platform::posix::Output run_file;
    std::string reason;
    const std::filesystem::path level_folder = folder;
    if (!run_file.open(output, reason, {(level_folder / MAP_FILE).string(), (level_folder / ENEMY_FILE).string()})) {
        err << "solve: cannot write " << output << ": " << reason << "\n";
        return 2;
    }
    const solver::Result result = solver::solve(folder, limits);
    // Tested before the report, since a level that did not start has no search to describe and
    // must give status 2, not 1.
    if (!result.start_error.empty()) {
        err << "solve: " << result.start_error << "\n";
        return 2;
    }
    // Printed for a failed search too, as the report is then the command's whole result.
    solver::print_report(result, out);
    if (!result.won) return 1;
    // The level it wins, as a recording notes it: played on another level, the run warns.
    std::string map_bytes, enemy_bytes;
    platform::posix::read_file((std::filesystem::path(folder) / MAP_FILE).string(), MAP_FILE_LIMIT, map_bytes, reason);
    platform::posix::read_file((std::filesystem::path(folder) / ENEMY_FILE).string(), ENEMY_FILE_LIMIT, enemy_bytes,
                               reason);
    // Two lines starting with # come before the script: the run's figures, then the level's
    // digest, made from the map's bytes followed by the enemies'.
    const std::string run = "# A winning run found by four-figures-level solve: " + std::to_string(result.frames) +
                            " frames, " + std::to_string(result.hits) + " hits, " + std::to_string(result.coins) +
                            " coins.\n# level: " + replay::level_digest(map_bytes, enemy_bytes) + "\n" +
                            replay::write_script(result.script);
    run_file.write(run);
    // commit is tried only when finish succeeds, and `reason` then belongs to whichever of the two
    // failed. The note about the old file is added only when the output was to replace one.
    if (!run_file.finish(reason) || !run_file.commit(reason)) {
        err << "solve: cannot write " << output << ": " << reason
            << (run_file.replaces() ? " (the old file is untouched)" : "") << "\n";
        return 2;
    }
    // Reached only after the commit, so the file named here already holds the whole run.
    out << "The run is in " << output << " (play it with: four-figures --replay " << output << ").\n";
    return 0;
}
