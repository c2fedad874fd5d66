#pragma once
// The point size behind a font size the game asks for, the same on every platform so that text
// takes the same room everywhere. Measured with FreeSansBold: at 30 points the controls line of
// the title screen is 1017 pixels wide, leaving 130 pixels each side on a 1280-pixel screen (40
// points would be 1374), and its lines, 30 pixels apart, do not touch; the small font is about
// half of it.

#include <algorithm>

namespace platform {

inline int point_size_for(int requested_size) {
    switch (requested_size) {
        case 40: return 30;
        case 20: return 16;
        default: return std::max(1, (requested_size * 4 + 2) / 5);
    }
}

}  // namespace platform
