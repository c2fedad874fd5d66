#pragma once
// A move of the search: presses of the space bar, then keys held for a few frames; and the limits
// on what one move may hold.

#include <array>
#include <cstdint>

namespace solver {

// The most presses of the space bar one move delivers before its first frame. The game acts on
// every press a frame brings, one use target each (a press that finds none changes nothing, and
// so do all after it), so a move needs as many presses as there are targets beside the
// character; a place with more than this is noted as left out of any proof.
inline constexpr int MAX_PRESSES = 7;

// One move: a few presses of the space bar, then keys held for a few frames.
struct Move {
    bool up = false, left = false, right = false;
    int presses = 0;
    int frames = 1;
    std::uint16_t code() const {
        return static_cast<std::uint16_t>(up | left << 1 | right << 2 | presses << 3 | frames << 6);
    }
    static Move of(std::uint16_t code) {
        return {(code & 1) != 0, (code & 2) != 0, (code & 4) != 0, (code >> 3) & 7, code >> 6};
    }
};

// In the air only the direction matters (Up acts on the ground). The quick searches choose it
// every three frames, then every frame.
inline constexpr int COARSE_AIR_FRAMES = 3;
inline constexpr int FINE_AIR_FRAMES = 1;
// The longest wait a move can hold (the frame count of a move has 10 bits); a longer one is
// several moves.
inline constexpr int MAX_WAIT_FRAMES = 1000;
// Frames of the victory screen at the end of a run.
inline constexpr long VICTORY_FRAMES = 30;
// Invincibility that outlasts any frame: in the over-approximation nothing hurts unless chosen.
inline constexpr int ENDLESS_INVINCIBILITY = 1 << 30;

// A move; whether the over-approximation takes a hit at its start; and for each of its presses,
// which inventory flags the press may see (all of them in the other searches).
inline constexpr std::uint16_t SEES_ALL = 0xFFFF;
struct Try {
    Move move;
    bool hit = false;
    std::array<std::uint16_t, MAX_PRESSES> visible{SEES_ALL, SEES_ALL, SEES_ALL, SEES_ALL,
                                                   SEES_ALL, SEES_ALL, SEES_ALL};
};

}  // namespace solver
