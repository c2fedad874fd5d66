#pragma once
// The real platform, on SDL2. The only way to get one: SDL is started later, by init_video.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform {

using SdlPlatformPtr = std::unique_ptr<Platform, void (*)(Platform*)>;

// A fresh platform with nothing started yet; destroying it shuts down everything it started.
SdlPlatformPtr make_sdl_platform();

// One line on what draws and shows the frames: the video driver, the renderer (and the OpenGL
// behind it) and how the picture reaches the screen. For benchmarks and diagnostics.
std::string describe_video(Platform& p);

// Reads back what was drawn on the screen since the last present into a BMP file.
bool save_screen(Platform& p, const char* path);

// Frames shown since the window opened: those drawn and presented, and those left out because
// their picture was exactly the one already on screen.
// Of those presented, `moved` were drawn and sent in part, the rest of the picture moved by the
// X server.
// `longest_draw_seconds`: the longest a frame loop's drawing took
// (the game's draw hook, then making the picture and handing it over), since clear_longest_draw.
struct FrameCounts {
    std::uint64_t presented = 0;
    std::uint64_t unchanged = 0;
    std::uint64_t moved = 0;
    double longest_draw_seconds = 0;
};
FrameCounts frame_counts(Platform& p);
// Pictures decoded from their files by this process so far (baked ones are not decoded).
std::uint64_t pictures_decoded(Platform& p);
void clear_longest_draw(Platform& p);
// Whether the X server may move the picture on screen so that a frame is drawn in part (the
// default, where the software renderer presents natively on X11); false draws every frame whole.
void let_server_move_frames(Platform& p, bool move);
// Whether an unchanged frame is left out (the default); benchmarks of drawing turn it off.
void skip_unchanged_frames(Platform& p, bool skip);
// Whether the software renderer's frames are made by the platform from kept blocks (the
// default); false lets SDL draw each one, to compare the two.
void compose_frames(Platform& p, bool compose);

}  // namespace platform
