// The one output rule of every tool and of --record: a regular file replaced whole through a
// temporary file and a rename, a device or a pipe written into, the level's own files never the
// output of another kind, and every output opened before the work begins.

#include "platform/posix/posix.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace platform::posix {

namespace {

std::string name_in_folder(const std::string& path, std::string& folder) {
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a file of this path is or would be, its folder's links resolved; empty when the folder
// cannot be resolved.
std::string resolved_place(const std::string& path) {
    std::string folder;
    const std::string name = name_in_folder(path, folder);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return {};
    std::string place = real;
    std::free(real);
    if (place.back() != '/') place += '/';
    return place + name;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Output::~Output() {
    abandon();
}

std::string Output::failure_reason() const {
    if (failure_ == -1)
        return "the reader takes no more (" + size_text(backlog_.size()) + " are waiting for it)";
    if (failure_ == EPIPE) return "the reader went away";
    return std::strerror(failure_);
}

bool Output::open(const std::string& path, std::string& reason, const std::vector<std::string>& keep, bool never_wait) {
    reset();
    never_wait_ = never_wait;
    if (path.empty()) {
        reason = "no file name given";
        return false;
    }
    struct stat link {}, info {};
    const bool exists = ::lstat(path.c_str(), &link) == 0;
    if (!exists && errno != ENOENT) {
        reason = std::strerror(errno);
        return false;
    }
    if (exists && ::stat(path.c_str(), &info) != 0) {
        reason = errno == ENOENT ? "a link to nothing" : std::strerror(errno);
        return false;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    const std::string place = resolved_place(path);
    for (const std::string& kept : keep) {
        struct stat other {};
        if ((exists && ::stat(kept.c_str(), &other) == 0 && same_file(info, other)) ||
            (!place.empty() && place == resolved_place(kept))) {
            reason = "it is " + kept + ", one of the level's own files, which only its own tools write";
            return false;
        }
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // Opened without waiting: a named pipe with no reader would hang open() for ever.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) {
            reason = errno == ENXIO && S_ISFIFO(info.st_mode) ? "a pipe that nobody reads" : std::strerror(errno);
            return false;
        }
        if (!never_wait) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        stream_ = true;
        target_ = path;
        return true;
    }
    // A link to a regular file: the file it points to is replaced, and the link stays.
    target_ = path;
    if (exists && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) {
            reason = std::strerror(errno);
            return false;
        }
        target_ = real;
        std::free(real);
    }
    replaces_ = exists;
    std::string folder;
    const std::string name = name_in_folder(target_, folder);
    // Hidden, beside the target, unique: ".textova_mapa.txt.a1B2c3". Put together piece by
    // piece: GCC 12 warns falsely (-Wrestrict) on "." + string.
    std::string pattern = folder;
    if (pattern.back() != '/') pattern += '/';
    pattern += '.';
    pattern += name;
    pattern += ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        reason = std::strerror(errno);
        return false;
    }
    temporary_ = pattern;
    // mkostemp makes the file private; give it the mode the old one had, or a new file would.
    mode_t mode = info.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
    return true;
}

bool Output::open_standard_output(std::string& reason) {
    reset();
    if (standard_output_was_closed()) {
        reason = "standard output is closed";
        return false;
    }
    // A descriptor of its own, so that closing it at the end leaves standard output alone. Its
    // open file is shared with others (a terminal, the shell's pipe): it is not made
    // non-blocking, but written only as far as poll() says it takes.
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        reason = std::strerror(errno);
        return false;
    }
    stream_ = never_wait_ = true;
    target_ = "-";
    return true;
}

bool Output::drain(int wait_ms) {
    int waited = 0;
    std::size_t done = 0;
    while (failure_ == 0 && done < backlog_.size()) {
        pollfd ready{fd_, POLLOUT, 0};
        const int step = wait_ms - waited < 10 ? wait_ms - waited : 10;
        const int polled = ::poll(&ready, 1, step > 0 ? step : 0);
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) {
            if (step <= 0) break;
            waited += step;
            continue;
        }
        if (polled < 0) {
            failure_ = errno;
            break;
        }
        if (ready.revents & (POLLERR | POLLHUP)) {
            failure_ = EPIPE;
            break;
        }
        // Up to PIPE_BUF bytes fit whole into a pipe that polled as writable, so this cannot block.
        const std::size_t left = backlog_.size() - done;
        const ssize_t n = ::write(fd_, backlog_.data() + done, left < PIPE_BUF ? left : PIPE_BUF);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            failure_ = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    backlog_.erase(0, done);
    return failure_ == 0 && backlog_.empty();
}

bool Output::write(std::string_view bytes) {
    if (fd_ < 0 || failure_ != 0) return false;
    if (never_wait_ && stream_) {
        backlog_.append(bytes);
        if (!drain(0) && failure_ == 0 && backlog_.size() > BACKLOG_LIMIT) failure_ = -1;
        return failure_ == 0;
    }
    const std::uint64_t before = written_;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure_ = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
        written_ = before + done;
    }
    return failure_ == 0;
}

bool Output::cut_to(std::uint64_t bytes) {
    if (fd_ < 0 || stream_ || ::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return false;
    ::lseek(fd_, static_cast<off_t>(bytes), SEEK_SET);
    written_ = bytes;
    return true;
}

bool Output::finish(std::string& reason) {
    if (fd_ < 0) {
        if (failure_ == 0) return true;
        reason = failure_reason();
        return false;
    }
    if (never_wait_ && stream_ && failure_ == 0 && !drain(DRAIN_WAIT_MS) && failure_ == 0) failure_ = -1;
    if (failure_ == 0 && !stream_ && ::fsync(fd_) != 0) failure_ = errno;
    if (::close(fd_) != 0 && failure_ == 0 && !stream_) failure_ = errno;
    fd_ = -1;
    if (failure_ != 0) {
        reason = failure_reason();
        return false;
    }
    return true;
}

bool Output::commit(std::string& reason) {
    if (stream_ || committed_) return true;
    if (temporary_.empty() || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        reason = temporary_.empty() ? "nothing was written" : std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

void Output::reset() {
    abandon();
    target_.clear();
    backlog_.clear();
    written_ = 0;
    failure_ = 0;
    stream_ = never_wait_ = replaces_ = committed_ = false;
}

void Output::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool write_file_whole(const std::string& path, std::string_view bytes, std::string& reason) {
    Output output;
    if (!output.open(path, reason)) return false;
    output.write(bytes);
    return output.finish(reason) && output.commit(reason);
}

}  // namespace platform::posix
