// new: a first level to start from, small and winnable, with every kind of tile in it.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "command.h"
#include "level_files.h"
#include "platform/posix/posix.h"

namespace level_tool {

namespace {

namespace fs = std::filesystem;

// The lever at row 2, column 8 opens the gate in column 12; four keys open four doors; the gems
// go to the pedestals at the end, where a slime patrols. It is won without a hit.
constexpr const char* FIRST_MAP =
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\n"
    "X   t   T   X    x  x  x  x      s      v   FGH  X\n"
    "XS [<({ o   X  q x  x  x  x        fgh           X\n"
    "X7888888888889ta x  x  x  x                      X\n"
    "X4555555555556 z ]c >C )  }       V B N MQ W Y R X\n"
    "X4555555555557888888888888888,88=8888888888888889X\n"
    "X122222222222122222222222222220222222222222222223X\n"
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\n";

constexpr const char* FIRST_ENEMIES =
    "# One enemy a line: type::row=R::col_start=A::col_end=B::speed=S\n"
    "# (slime, bee, fly or snail; rows and columns count from 0; a lower speed steps more often)\n"
    "slime::row=4::col_start=44::col_end=47::speed=10\n";

constexpr std::string_view NEW_HELP =
    "Usage: four-figures-level new FOLDER\n"
    "\n"
    "Makes FOLDER (when it is not there yet) and writes a first level into it: a small level with\n"
    "every kind of tile, the four keys and their doors, the lever and its gate, the four gems and\n"
    "their pedestals, and an enemy. It checks clean and can be won; change it from there (by hand,\n"
    "or in Tiled with export-tiled and import-tiled) and play it with four-figures --level FOLDER.\n"
    "A folder that holds a level already is left as it is.\n";

int run_new(const std::vector<std::string>& arguments) {
    const Arguments args = parse_arguments(arguments, {}, {});
    if (!args.error.empty()) return fail("new", args.error, 2);
    if (args.words.size() != 1) return fail("new", "give the folder to make the level in", 2);
    const fs::path folder = args.words[0];
    for (const char* name : {MAP_FILE, ENEMY_FILE}) {
        struct stat info {};
        const std::string path = (folder / name).string();
        if (::lstat(path.c_str(), &info) == 0)
            return fail("new", path + " is there already: new never writes over a level");
        if (errno != ENOENT) return fail("new", "cannot make " + path + ": " + std::strerror(errno));
    }
    // The folders made here, the deepest last, so that a level that cannot be written leaves none.
    std::vector<fs::path> made;
    for (fs::path at = folder; !at.empty() && platform::posix::entry_kind(at.string()) == platform::EntryKind::missing;
         at = at.parent_path()) {
        made.insert(made.begin(), at);
        if (at == at.parent_path()) break;
    }
    std::error_code making;
    fs::create_directories(folder, making);
    if (making) return fail("new", "cannot make the folder " + folder.string() + ": " + making.message());
    std::vector<std::string> notes;
    std::string error;
    // The writer gone, its temporary files are too, and the folders made can go.
    const bool written = [&] {
        LevelWriter writer;
        return writer.open(folder, error) && writer.write(FIRST_MAP, std::string(FIRST_ENEMIES), notes, error);
    }();
    if (!written) {
        std::error_code ignored;
        for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ignored);
        return fail("new", error);
    }
    std::cout << "Wrote " << (folder / MAP_FILE).string() << " and " << (folder / ENEMY_FILE).string()
              << ": a first level. Play it with: four-figures --level " << folder.string() << "\n";
    return 0;
}

const Registration registered{{"new", "write a small first level into a new folder", NEW_HELP, run_new}};

}  // namespace

}  // namespace level_tool
