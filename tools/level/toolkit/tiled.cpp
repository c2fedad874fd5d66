// export-tiled and import-tiled: the map's files on the disk.

#include "tiled.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "check.h"
#include "command.h"
#include "platform/posix/posix.h"
#include "png_out.h"

namespace level_tool {

namespace fs = std::filesystem;

namespace {

// Turns a level folder into a Tiled map with tileset and pictures, and such a map back into the
// level's two files, doing the disk work around export_map, export_tsx and import_map. Export
// opens the map's output before it reads the level, then writes the pictures and the tileset and
// commits the map last. Import opens its writer before it reads the map, converts the text in
// memory, writes both files through that writer and reads them back from the disk for the check.
// Each run returns the program's exit status, and the registrations at the end tie it to a command
// name.
fs::path own_folder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, on a system without /proc for instance, the current folder
    // stands in, and the default picture folder becomes ./images.
    return error ? fs::path(".") : self.parent_path();
}

constexpr int TILE = 64;
// The largest picture copied into the tile folder.
constexpr std::size_t PICTURE_LIMIT = std::size_t{16} << 20;

// A dark hatched square for the cells past the end of a short row, which play as solid wall.
bool write_outside_picture(const fs::path& path, std::string& error, const std::vector<std::string>& keep) {
    // Four bytes a pixel, 64 * 64 * 4 = 16384 in all; the loops below set every one of them.
    std::vector<std::uint8_t> pixels(TILE * TILE * 4);
    for (int y = 0; y < TILE; ++y)
        for (int x = 0; x < TILE; ++x) {
            // x + y is the same along a diagonal, so the stripes run slantwise, 4 pixels wide in
            // every 16. 64 is a multiple of 16, so the hatching goes on unbroken from one tile
            // into its neighbour.
            const bool stripe = (x + y) % 16 < 4;
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * TILE + x) * 4)];
            p[0] = stripe ? 150 : 40;
            p[1] = stripe ? 40 : 30;
            p[2] = stripe ? 40 : 30;
            p[3] = 200;
        }
    std::string png;
    if (!encode_png(pixels.data(), TILE, TILE, png, error)) {
        error = "cannot make " + path.string() + ": " + error;
        return false;
    }
    return write_file_whole(path, png, error, keep);
}

// Puts the path before the reason read_file gives, so that the message names the file. bytes are
// for use only after true.
bool read_map_file(const fs::path& path, std::size_t limit, std::string& bytes, std::string& error) {
    std::string reason;
    if (platform::posix::read_file(path.string(), limit, bytes, reason)) return true;
    error = "cannot read " + path.string() + ": " + reason;
    return false;
}

constexpr std::string_view EXPORT_HELP =
    "Usage: four-figures-level export-tiled [FOLDER] [-o MAP.tmx|MAP.tmj] [--images DIR]\n"
    "\n"
    "Writes the level of FOLDER (default: the current folder) as a Tiled map, MAP.tmx (default\n"
    "level.tmx; a name ending in .tmj writes Tiled's JSON form), with the tileset four-figures.tsx\n"
    "and its pictures in four-figures-tiles/ beside it. One tile stands for each character of the\n"
    "game's legend, plus the start S and a hatched 'outside' tile for the cells past the end of a\n"
    "short row (they play as solid wall). The enemies are objects of the layer 'enemies', drawn\n"
    "over the cells they patrol; their type is the object's Type. What a tile grid cannot hold\n"
    "(unknown characters, line breaks, the comments of the enemy list) is kept in map properties,\n"
    "so import-tiled gives back the same files. The map's folder is made when it is not there;\n"
    "every file is written whole or not at all.\n"
    "  --images DIR  the game's pictures (default: the images folder beside this program)\n";

int run_export(const std::vector<std::string>& arguments) {
    // The first list names the options that stand alone, here none, and the second those that take
    // a value.
    const Arguments args = parse_arguments(arguments, {}, {"-o", "--images"});
    // Status 2 marks a wrong command line; the failures further down leave the status to fail's
    // default.
    if (!args.error.empty()) return fail("export-tiled", args.error, 2);
    if (args.words.size() > 1) return fail("export-tiled", "give at most one level folder", 2);
    const fs::path out = args.value("-o") ? fs::path(*args.value("-o")) : fs::path("level.tmx");
    // The name alone picks the format, before the disk is touched; map_format_of takes .json for
    // Tiled's JSON as well as .tmj.
    const std::optional<MapFormat> format = map_format_of(out);
    if (!format) return fail("export-tiled", "-o names a .tmx or a .tmj file", 2);
    const fs::path folder = args.words.empty() ? fs::path(".") : fs::path(args.words[0]);
    // Taken once from the level folder and handed to every output of this run: the map, the
    // pictures and the tileset.
    const std::vector<std::string> keep = own_files(folder);
    // A bare name such as level.tmx has an empty parent path, which names no folder that could be
    // made; "." stands for it here and in the paths built below.
    const fs::path beside = out.parent_path().empty() ? fs::path(".") : out.parent_path();
    std::string error, text;
    // The map's own file is found unwritable before anything is made; its folder may be made here.
    std::error_code fs_error;
    // The return value is no test of failure, because it is false for a folder that is there
    // already; the error code tells the two apart.
    fs::create_directories(beside, fs_error);
    if (fs_error) return fail("export-tiled", "cannot make the folder " + beside.string() + ": " + fs_error.message());
    platform::posix::Output map_file;
    if (!open_output(map_file, out, error, keep)) return fail("export-tiled", error);
    LevelFiles level;
    if (!read_level(folder, level, error)) return fail("export-tiled", error);
    // The whole text is made in memory first, so a level that cannot be a Tiled map is refused
    // before a picture or the tileset is written.
    if (!export_map(level, *format, text, error)) return fail("export-tiled", error);
    // A map that import-tiled would not read back is not written.
    if (text.size() > MAP_TEXT_LIMIT)
        return fail("export-tiled", "the map would take " + std::to_string(text.size() >> 20) +
                                        " MiB, more than the 64 MiB import-tiled reads: the level is too large for Tiled");
    const fs::path images = args.value("--images") ? fs::path(*args.value("--images")) : own_folder() / "images";
    for (const TileKind& kind : tile_kinds()) {
        // The same relative path finds the picture below the game's images and places the copy
        // below TILE_FOLDER. It may hold a folder of its own, so the parent is made for each
        // target and not once for all.
        const fs::path target = beside / TILE_FOLDER / kind.picture;
        fs::create_directories(target.parent_path(), fs_error);
        if (fs_error)
            return fail("export-tiled", "cannot make the folder " + target.parent_path().string() + ": " +
                                            fs_error.message());
        // The outside tile is the one kind without a cell. It is drawn here, while the others are
        // copied from the images folder byte for byte.
        if (!kind.cell) {
            if (!write_outside_picture(target, error, keep)) return fail("export-tiled", error);
            continue;
        }
        std::string picture, reason;
        if (!platform::posix::read_file((images / kind.picture).string(), PICTURE_LIMIT, picture, reason))
            return fail("export-tiled", "cannot read the picture " + (images / kind.picture).string() + ": " + reason +
                                            " (--images names the game's images folder)");
        if (!write_file_whole(target, picture, error, keep)) return fail("export-tiled", error);
    }
    // export_tsx walks the same tile_kinds as the loop above, so the pictures it names have all
    // been written by now.
    if (!write_file_whole(beside / TILESET_FILE, export_tsx(), error, keep)) return fail("export-tiled", error);
    map_file.write(text);
    std::string reason;
    // finish comes before commit, and a finish that fails skips the commit. Either one leaves its
    // reason for the message.
    if (!map_file.finish(reason) || !map_file.commit(reason))
        return fail("export-tiled", cannot_write(out, map_file, reason));
    std::cout << "Wrote " << out.string() << ", " << (beside / TILESET_FILE).string() << " and "
              << (beside / TILE_FOLDER).string() << "/\n";
    return 0;
}

constexpr std::string_view IMPORT_HELP =
    "Usage: four-figures-level import-tiled MAP.tmx|MAP.tmj [-o FOLDER] [--no-search] [--replace]\n"
    "\n"
    "Reads a Tiled map written by export-tiled (and edited in Tiled), as .tmx or as Tiled's JSON\n"
    "(.tmj), and writes textova_mapa.txt and enemy.txt into FOLDER (default: the current folder),\n"
    "both only when both are complete; then checks them as 'check' does. Without -o, a level already\n"
    "in the current folder is written over only with --replace. Without an enemy list in the map,\n"
    "an enemy.txt already in FOLDER is moved aside to enemy.txt.old (an older one is kept, and this\n"
    "one becomes enemy.txt.old.2, .old.3, ...).\n"
    "The tile layer must be in CSV, base64 (uncompressed) or XML form, not compressed; tiles may\n"
    "not be flipped or rotated. An enemy's type is its object's Type (or, when that is empty, its\n"
    "name): slime, bee, fly or snail. Where an object is drawn gives the enemy's row and columns:\n"
    "move or resize it in Tiled to move the patrol (speed is a property, default 10).\n"
    "  --no-search  check the level's face only, without searching whether it can be won\n"
    "  --replace    without -o: write over the level in the current folder\n"
    "\n"
    "Exit status: 0 written and clean (or warnings only), 1 not written, or written with errors.\n";

int run_import(const std::vector<std::string>& arguments) {
    const Arguments args = parse_arguments(arguments, {"--no-search", "--replace"}, {"-o"});
    if (!args.error.empty()) return fail("import-tiled", args.error, 2);
    if (args.words.size() != 1) return fail("import-tiled", "give one .tmx or .tmj file", 2);
    const fs::path map_path = args.words[0];
    const std::optional<MapFormat> format = map_format_of(map_path);
    if (!format) return fail("import-tiled", map_path.string() + " is not a .tmx or a .tmj file", 2);
    // Without -o this is the folder in which the bare file names tested below are looked up.
    const fs::path folder = args.value("-o") ? fs::path(*args.value("-o")) : fs::path(".");
    // The current folder is taken by default, but the level in it is not written over unless asked.
    if (!args.value("-o") && !args.has("--replace"))
        for (const char* name : {MAP_FILE, ENEMY_FILE})
            if (platform::posix::entry_kind(name) != platform::EntryKind::missing)
                return fail("import-tiled", std::string("the current folder holds a level (") + name +
                                                "): name the folder to write with -o, or give --replace to write over it");
    std::string bytes, error;
    LevelWriter writer;
    // Opened before the map is read, so that a folder that cannot be written to is reported before
    // the work of converting starts.
    if (!writer.open(folder, error)) return fail("import-tiled", error);
    if (!read_map_file(map_path, MAP_TEXT_LIMIT, bytes, error)) return fail("import-tiled", error);
    // A tileset's source is relative to the map that names it and not to the current folder:
    // maps/a.tmx with the source four-figures.tsx means maps/four-figures.tsx.
    const fs::path beside = map_path.parent_path();
    // The reader refers to beside and does not copy it, so it may not outlive this function;
    // import_map uses it only while it runs.
    const TilesetReader read_tileset = [&](const std::string& source, std::string& out, std::string& reason) {
        return platform::posix::read_file((beside / source).string(), TILESET_TEXT_LIMIT, out, reason);
    };
    ImportedLevel imported;
    if (!import_map(bytes, *format, map_path.filename().string(), read_tileset, imported, error))
        return fail("import-tiled", error);
    // The text can take up to 64 MiB and clear alone keeps the memory, so shrink_to_fit asks for
    // its release before the check. The imported level holds strings of its own and does not point
    // into it.
    bytes.clear();
    bytes.shrink_to_fit();
    // enemy_bytes without a value is not the same as an empty list: it says that the map had
    // neither a list nor an enemy.
    if (!writer.write(imported.map_bytes, imported.enemy_bytes, imported.notes, error)) return fail("import-tiled", error);
    imported.map_bytes = std::string();  // the check reads the files anew
    for (const std::string& note : imported.notes) std::cout << note << "\n";
    std::cout << "Wrote " << (folder / MAP_FILE).string()
              << (imported.enemy_bytes ? " and " + (folder / ENEMY_FILE).string() : std::string()) << "\n";
    LevelFiles level;
    if (!read_level(folder, level, error)) return fail("import-tiled", error);
    const std::vector<Finding> findings = check_level(level, !args.has("--no-search"));
    if (!findings.empty()) std::cout << format_findings(findings);
    // Warnings are printed and leave the status at 0; one finding of severity error makes it 1.
    // The files stay written in both cases.
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.severity == Finding::Severity::error; })
               ? 1
               : 0;
}

// run_export cannot be named outside this file, so the command is reached through this object
// alone; the import command works the same way.
const Registration export_command{
    {"export-tiled", "write the level as a Tiled map (.tmx or .tmj) and tileset (.tsx)", EXPORT_HELP, run_export}};
const Registration import_command{
    {"import-tiled", "write a Tiled map back as textova_mapa.txt and enemy.txt", IMPORT_HELP, run_import}};

}  // namespace

}  // namespace level_tool
