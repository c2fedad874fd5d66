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

}  // namespace platform
