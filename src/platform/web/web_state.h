#pragma once
// The browser platform's own state. The page (page.js) decodes every picture, sound and the font
// before the game starts, so everything here answers at once.

#include <functional>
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
    std::string picture_root;
    std::string icon_path;

    // Pictures by name: the page's id for it and its size. One that cannot be drawn stays with id
    // 0, so that its failure is said once.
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

    Hooks hooks;  // a copy: the browser calls the loop back after run_frame_loop has left to the page
    std::optional<Pacer> pacer;
    std::function<void()> last_words;
};

}  // namespace platform
