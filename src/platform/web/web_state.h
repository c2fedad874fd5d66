#pragma once
// The browser platform's own state. The page (index.html and web_library.js) decodes every
// picture, sound and the font before the game starts, so everything here answers at once.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/common/display_pacer.h"
#include "platform/common/gamepad.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"

namespace platform {

// The page keeps what it decoded by absolute path in the virtual file system.
inline std::string absolute(const std::string& path) {
    return path.starts_with('/') ? path : posix::working_directory() + "/" + path;
}

struct Platform {
    Size size;                // the canvas, in device pixels
    bool canvas_open = false;
    std::string picture_root;
    std::string icon_path;

    // Pictures by name: the page's id for it (0: it cannot be drawn), its size, and whether its
    // failure was said already.
    struct Picture {
        int id = 0;
        Size size;
    };
    std::unordered_map<std::string, Picture> pictures;
    std::unordered_map<std::string, Picture> picture_files;  // by path (the title)
    std::vector<int> fonts;                                   // the page's font ids, by handle - 1
    std::vector<int> effects;                                 // the page's sound ids, by handle - 1
    bool audio_open = false;

    std::optional<HeldKeys> scripted_held;
    std::vector<PadState> pads;  // by the browser's pad index

    Hooks hooks;  // kept here: the browser calls the loop back long after run_frame_loop returned to it
    std::optional<Pacer> pacer;
    std::function<void()> last_words;
    bool loop_running = false;
    std::uint64_t updates = 0;
};

}  // namespace platform
