#pragma once
// The real platform, on SDL2. The only way to get one: SDL is started later, by init_video.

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

}  // namespace platform
