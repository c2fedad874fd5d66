#include "platform/posix/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdlib>
#include <cstring>

namespace platform::posix {

std::string size_text(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

namespace {

// Standard output was closed at start, and is /dev/null since.
bool stdout_was_closed = false;

// How long one piece of a line may wait for room in a stuck standard output.
constexpr int OUTPUT_WAIT_MS = 20;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens a regular file for reading without ever waiting on it: a named pipe with no writer would
// hang open(), and a device or a pipe may never end (/dev/zero fills the memory).
bool open_regular(const std::string& path, Fd& file, struct stat& info, std::string& reason) {
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (::fstat(file.fd, &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    return true;
}

}  // namespace

void guard_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) stdout_was_closed = true;
        // The lowest free descriptor is this one, since those below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
}

bool standard_output_was_closed() {
    return stdout_was_closed;
}

namespace {

struct Ending {
    pid_t owner = 0;  // a child forked since (the OpenGL probe) never says this process's last words
    std::mutex mutex;
    std::mutex speaking;  // held while the last words are said, so that they are not unset meanwhile
    std::function<void()> ask, last_words;
    sem_t arrived;
    volatile sig_atomic_t signal = 0;
};

Ending& ending() {
    static Ending* the = new Ending;  // never destroyed: the watcher may outlive main()
    return *the;
}

void on_ending_signal(int number) {
    Ending& e = ending();
    if (e.signal != 0) return;
    e.signal = number;
    const int saved = errno;
    ::sem_post(&e.arrived);  // async-signal-safe
    errno = saved;
}

[[noreturn]] void end_now(int number) {
    say_last_words();
    ::_exit(128 + number);
}

void watch_ending() {
    Ending& e = ending();
    while (::sem_wait(&e.arrived) != 0) {
    }
    const int number = e.signal;
    std::function<void()> ask;
    {
        const std::lock_guard<std::mutex> lock(e.mutex);
        ask = e.ask;
    }
    if (!ask) end_now(number);
    // Asked on a thread of its own: asking may take a lock that a stuck frame holds.
    try {
        std::thread(std::move(ask)).detach();
    } catch (const std::system_error&) {
        end_now(number);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ENDING_GRACE_MS));
    end_now(number);
}

}  // namespace

void catch_ending_signals() {
    Ending& e = ending();
    if (e.owner != 0) return;  // caught already
    e.owner = ::getpid();
    ::sem_init(&e.arrived, 0, 0);
    // The watcher takes none of the signals itself, so they find it waiting.
    sigset_t endings, old;
    sigemptyset(&endings);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&endings, number);
    ::pthread_sigmask(SIG_BLOCK, &endings, &old);
    try {
        std::thread(watch_ending).detach();
    } catch (const std::system_error&) {
        // Without a watcher the signals keep their default: the process ends at once.
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
    // A library that ends the process with exit() (Xlib, on a connection lost while SDL starts)
    // lets the last words be said too.
    std::atexit(say_last_words);
}

void ask_on_ending_signal(std::function<void()> ask) {
    const std::lock_guard<std::mutex> lock(ending().mutex);
    ending().ask = std::move(ask);
}

void set_last_words(std::function<void()> last_words) {
    const std::lock_guard<std::mutex> speaking(ending().speaking);
    const std::lock_guard<std::mutex> lock(ending().mutex);
    ending().last_words = std::move(last_words);
}

void say_last_words() {
    if (ending().owner != 0 && ending().owner != ::getpid()) return;
    const std::lock_guard<std::mutex> speaking(ending().speaking);
    std::function<void()> words;
    {
        const std::lock_guard<std::mutex> lock(ending().mutex);
        words.swap(ending().last_words);
    }
    if (words) words();
}

bool read_file(const std::string& path, std::size_t limit, std::string& bytes, std::string& reason) {
    bytes.clear();
    Fd file;
    struct stat info {};
    if (!open_regular(path, file, info, reason)) return false;
    const std::string too_large = "larger than the " + size_text(limit) + " such a file may have";
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        reason = too_large;
        return false;
    }
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            bytes.clear();
            return false;
        }
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            reason = too_large;
            bytes.clear();
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

OpenFile::~OpenFile() {
    if (fd >= 0) ::close(fd);
}

bool open_file(const std::string& path, OpenFile& file, std::string& reason) {
    Fd opened;
    struct stat info {};
    if (!open_regular(path, opened, info, reason)) return false;
    if (file.fd >= 0) ::close(file.fd);
    file.fd = opened.fd;
    opened.fd = -1;
    file.size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

namespace {

// From the file's current place with no `offset`, else at it.
bool read_whole(const OpenFile& file, void* to, std::size_t count, const std::uint64_t* offset, std::string& reason) {
    char* at = static_cast<char*>(to);
    std::uint64_t from = offset ? *offset : 0;
    while (count > 0) {
        const ssize_t got =
            offset ? ::pread(file.fd, at, count, static_cast<off_t>(from)) : ::read(file.fd, at, count);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            reason = got < 0 ? std::strerror(errno) : "the file ends too soon";
            return false;
        }
        at += got;
        count -= static_cast<std::size_t>(got);
        from += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

bool read_exactly(const OpenFile& file, void* to, std::size_t count, std::string& reason) {
    return read_whole(file, to, count, nullptr, reason);
}

bool read_exactly_at(const OpenFile& file, void* to, std::size_t count, std::uint64_t offset, std::string& reason) {
    return read_whole(file, to, count, &offset, reason);
}

bool write_all(int fd, std::string_view bytes, std::string& reason) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = n < 0 ? std::strerror(errno) : "nothing was written";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool check_file(const std::string& path, std::string& reason) {
    Fd file;
    struct stat info {};
    return open_regular(path, file, info, reason);
}

EntryKind entry_kind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A dangling link is as good as no entry; a loop or a locked folder is something else.
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::missing : EntryKind::unknown;
    }
    if (S_ISREG(info.st_mode)) return EntryKind::file;
    if (S_ISDIR(info.st_mode)) return EntryKind::folder;
    return EntryKind::other;
}

std::optional<FileStamp> file_stamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

bool list_folder(const std::string& path, std::vector<std::string>& names, std::string& reason) {
    names.clear();
    DIR* folder = ::opendir(path.c_str());
    if (!folder) {
        reason = std::strerror(errno);
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    return true;
}

std::string working_directory() {
    std::string path(PATH_MAX, '\0');
    while (!::getcwd(path.data(), path.size())) {
        if (errno != ERANGE) return {};
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

bool change_directory(const std::string& path, std::string& reason) {
    if (::chdir(path.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

namespace {

// After one piece was dropped the reader is taken to be stuck, and the next lines do not wait.
void write_bounded(int fd, std::string_view text, bool& stuck) {
    while (!text.empty()) {
        pollfd ready{fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, stuck ? 0 : OUTPUT_WAIT_MS);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0 || !(ready.revents & POLLOUT)) {
            stuck = true;
            return;
        }
        // Up to PIPE_BUF bytes fit whole into a pipe that polled as writable, so this cannot block.
        const std::size_t piece = text.size() < PIPE_BUF ? text.size() : PIPE_BUF;
        const ssize_t written = ::write(fd, text.data(), piece);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // a full disk, a gone reader: the line is lost, the game goes on
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    stuck = false;
}

}  // namespace

void write_output(std::string_view text) {
    static bool stuck = false;
    write_bounded(STDOUT_FILENO, text, stuck);
}

void write_error(std::string_view text) {
    static bool stuck = false;
    write_bounded(STDERR_FILENO, text, stuck);
}

std::optional<std::string> read_input_line() {
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n') return line;
        line.push_back(c);
    }
}

}  // namespace platform::posix
