#pragma once
// The machine's files, folders and standard streams on POSIX, shared by both platforms. Nothing
// here blocks for ever: files are opened non-blocking and only regular files are read; writes to
// standard output wait a little for a slow reader and are dropped for a dead or stuck one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform::posix {

// Opens 0, 1 and 2 on /dev/null where they are closed, so that no later file or connection takes
// their place, and ignores SIGPIPE, so that a reader that goes away never ends the process.
void guard_standard_streams();

// Reads a whole regular file of at most `limit` bytes (links followed). False with a reason a
// person can read: the system's own ("Permission denied"), or "not a regular file", or the limit.
bool read_file(const std::string& path, std::size_t limit, std::string& bytes, std::string& reason);
// A regular file opened the same safe way, to be read in parts: its descriptor (closed with the
// object) and size, or the reason it cannot be read.
struct OpenFile {
    int fd = -1;
    std::uint64_t size = 0;
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();
};
bool open_file(const std::string& path, OpenFile& file, std::string& reason);
// Reads exactly `count` bytes from the file's current place into `to`; false with the reason (a
// file that ends before them included).
bool read_exactly(const OpenFile& file, void* to, std::size_t count, std::string& reason);
// The same at `offset` of the file, leaving its current place as it was.
bool read_exactly_at(const OpenFile& file, void* to, std::size_t count, std::uint64_t offset, std::string& reason);
// Writes all of `bytes` to an open descriptor; false with the system's reason.
bool write_all(int fd, std::string_view bytes, std::string& reason);
// Writes a regular file whole or not at all: to a temporary file beside it, renamed into place
// once complete, so a full disk leaves the older file as it was. False with the system's reason.
bool write_file_whole(const std::string& path, std::string_view bytes, std::string& reason);
// Whether the file opens the same safe way, without reading it.
bool check_file(const std::string& path, std::string& reason);

EntryKind entry_kind(const std::string& path);

// What a regular file is like now: its size and modification time; nothing when it is no
// regular file (or cannot be looked at).
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> file_stamp(const std::string& path);

bool list_folder(const std::string& path, std::vector<std::string>& names, std::string& reason);
std::string working_directory();
bool change_directory(const std::string& path, std::string& reason);

// Writes to standard output: bounded, never raising SIGPIPE, a failed write dropped.
void write_output(std::string_view text);
// The same on standard error.
void write_error(std::string_view text);
// One line from standard input without its line break; nothing at the end of the input.
std::optional<std::string> read_input_line();

}  // namespace platform::posix
