#pragma once
// The points where the character touches tiles: 5 pixels in from the corners of its square.

#include <array>

struct Point {
    double x = 0;
    double y = 0;
};

inline std::array<Point, 4> touch_corners(double x, double y) {
    return {{{x - 27, y - 27}, {x + 27, y - 27}, {x - 27, y + 27}, {x + 27, y + 27}}};
}
