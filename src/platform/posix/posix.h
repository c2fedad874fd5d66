#pragma once
// The machine's files, folders and standard streams on POSIX, shared by both platforms. Nothing
// here blocks for ever: files are opened non-blocking and only regular files are read; writes to
// standard output wait a little for a slow reader and are dropped for a dead or stuck one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform::posix {

// A size as a person reads it in a message: "64 MiB", "4 KiB", "100 bytes".
std::string size_text(std::size_t bytes);

// Opens 0, 1 and 2 on /dev/null where they are closed, so that no later file or connection takes
// their place, and ignores SIGPIPE, so that a reader that goes away never ends the process.
void guard_standard_streams();
// Whether standard output was closed when guard_standard_streams() ran (it is /dev/null since).
bool standard_output_was_closed();

// Catches SIGTERM, SIGINT and SIGHUP from here on, from the process's first moment. The first
// of them asks the game to end: `ask` (set by ask_on_ending_signal; e.g. a quit event for the
// frame loop) runs on a thread of its own. Whatever the game is doing, stuck on a stopped X server
// or still starting, the process ends within ENDING_GRACE_MS (at once while nothing can be
// asked): the last words run (set_last_words) and it exits with status 128 + the signal.
void catch_ending_signals();
inline constexpr int ENDING_GRACE_MS = 800;
void ask_on_ending_signal(std::function<void()> ask);
// What must be said and written before the process ends by force (a recording made whole): run
// once, on whichever thread ends the process, by say_last_words().
void set_last_words(std::function<void()> last_words);
// Runs the last words, if any are set and not run yet.
void say_last_words();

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
// Where a program's output goes, by one rule for every tool and the game's recording:
// - a regular file (or a link to one) is written to a temporary file beside it and takes its
//   place by a rename once whole, so a failed write leaves the older file as it was;
// - a device, a pipe or a link to one (/dev/stdout, /dev/null) is written into as it is, never
//   replaced; a named pipe that nobody reads is refused at once;
// - a folder, a link to nothing and any of the files in `keep` (the level's own files, which are
//   never the output of another kind) are refused.
// Whatever refuses an output does so in open(), before any work is done for it.
class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();  // uncommitted: the temporary file is removed, the target left as it was

    // `keep` holds paths that must not be the output, each said in the reason by its own name.
    // `never_wait`: a device or pipe is written without ever blocking (see write()).
    bool open(const std::string& path, std::string& reason, const std::vector<std::string>& keep = {},
              bool never_wait = false);
    // Standard output itself, written into as a stream that never waits; refused when it was
    // closed at start (it is /dev/null since, and would swallow everything).
    bool open_standard_output(std::string& reason);
    // False once a write failed (the reason comes from finish()). With `never_wait`, what a full
    // pipe cannot take now waits in memory, up to BACKLOG_LIMIT; past that the write fails.
    bool write(std::string_view bytes);
    // Everything written and flushed, the file closed: complete, not yet in place.
    bool finish(std::string& reason);
    // Puts a regular file in place; nothing to do for a device or pipe.
    bool commit(std::string& reason);
    // Closes without putting anything in place.
    void abandon();

    bool is_stream() const { return stream_; }
    // Whether a regular file stood at the path before (a failure then leaves it as it was).
    bool replaces() const { return replaces_; }
    // Bytes taken whole by the file so far.
    std::uint64_t written() const { return written_; }
    // Cuts a regular file back to its first `bytes` (whole lines after a failed write).
    bool cut_to(std::uint64_t bytes);
    const std::string& temporary() const { return temporary_; }
    // Why the first write failed; empty while none did.
    std::string failure() const { return failure_ ? failure_reason() : std::string(); }

    static constexpr std::size_t BACKLOG_LIMIT = 64 << 10;
    // How long finish() waits, at most, for a slow reader to take the backlog.
    static constexpr int DRAIN_WAIT_MS = 500;

private:
    bool drain(int wait_ms);
    void reset();
    std::string failure_reason() const;
    int fd_ = -1;
    std::string target_, temporary_;
    std::string backlog_;
    std::uint64_t written_ = 0;
    int failure_ = 0;  // the errno of the first failed write; -1: the backlog overflowed
    bool stream_ = false, never_wait_ = false, replaces_ = false, committed_ = false;
};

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
