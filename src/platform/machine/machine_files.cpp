// The seam's folders and files on a real machine: the working directory, entries and files as the
// system has them. The SDL and browser platforms both use these (the browser's system is the file
// system the page filled); the recording platform fakes its own.

#include "platform/platform.h"
#include "platform/posix/posix.h"

namespace platform {

std::string working_directory(Platform&) {
    return posix::working_directory();
}

bool change_directory(Platform&, const std::string& path, std::string& reason) {
    return posix::change_directory(path, reason);
}

EntryKind entry_kind(Platform&, const std::string& path) {
    return posix::entry_kind(path);
}

bool list_folder(Platform&, const std::string& path, std::vector<std::string>& names, std::string& reason) {
    return posix::list_folder(path, names, reason);
}

bool read_file(Platform&, const std::string& path, std::size_t limit, std::string& bytes, std::string& reason) {
    return posix::read_file(path, limit, bytes, reason);
}

bool check_file(Platform&, const std::string& path, std::string& reason) {
    return posix::check_file(path, reason);
}

}  // namespace platform
