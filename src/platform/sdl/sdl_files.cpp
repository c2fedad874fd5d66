// Files, folders and the standard streams of the real game: the machine as it is.

#include "platform/posix/posix.h"
#include "platform/sdl/sdl_state.h"

namespace platform {

// Passes console, directory and file requests straight to the posix helpers. The Platform argument
// is unnamed throughout, so none of these calls depends on the window or renderer. Results go back
// unchanged, and a reason string is handed down by reference for the helper to fill.
void say(Platform&, std::string_view line) {
    posix::write_output(line);
    posix::write_output("\n");
}

// Joins the line and its newline first, so both go out in one write_error call, where say makes
// two writes.
void say_error(Platform&, std::string_view line) {
    posix::write_error(std::string(line) + "\n");
}

std::optional<std::string> ask_line(Platform&, std::string_view prompt) {
    posix::write_output(prompt);
    return posix::read_input_line();
}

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
