// Turning a score into normalised stereo samples.
#pragma once

#include <vector>

#include "score.h"

namespace synth {

inline constexpr int RATE = 44100;

struct Audio {
    std::vector<float> left, right;
    long loop_start = -1;  // with an intro: where the seamless loop begins, in samples
    long loop_length = 0;
    double peak_db = 0.0, rms_db = 0.0;  // as written, before encoding
};

// Once: the sections played through, until the last sound has died away (or 'length').
// Loop: the loop rendered twice, keeping the second pass, whose start already holds
// the tails of the end, so the file joins itself without a click.
// Intro + loop: the intro, then the loop from the moment the intro's tails have died
// (loop_start) through one full loop length.
Audio render(const Score& score);

}  // namespace synth
