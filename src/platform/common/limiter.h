#pragma once
// A soft limiter for the mixed output. Each of our sound files peaks well below the threshold, so
// a single sound passes through unchanged; only when many sounds pile up (a run of coins over the
// loudest bar of a track) does it turn the sum down, smoothly, so nothing reaches full scale.
//
// Two stages, both continuous so they cannot click: a gain that follows the louder channel's peak
// down to the threshold (it looks a moment ahead, so it is already down when a sharp onset comes
// out; then it holds, and lets go slowly), and a soft knee that bends whatever still gets through
// towards the ceiling without ever reaching it.

#include <cstddef>
#include <vector>

namespace platform {

struct LimiterSettings {
    float threshold = 0.708f;  // -3 dBFS: at or below it nothing is changed
    float ceiling = 0.891f;    // -1 dBFS: never reached, leaving room for a device's resampling
    double lookahead_seconds = 0.0015;
    double attack_seconds = 0.0004;  // a quarter of the look-ahead: the gain has settled when the peak comes out
    double hold_seconds = 0.02;      // longer than a bass note's period, so the gain does not ripple with it
    double release_seconds = 0.15;
};

// The knee alone: the identity up to the threshold, then a tanh bend whose slope starts at 1 (no
// kink) and whose level approaches the ceiling. Needs 0 < threshold < ceiling.
float soft_knee(float x, float threshold, float ceiling);

class Limiter {
public:
    Limiter(int sample_rate, int channels, const LimiterSettings& settings = {});

    // Limits interleaved frames in place. The output lags the input by latency_frames(); the
    // channels share one gain, so the stereo picture stays.
    void process(float* samples, std::size_t frames);

    std::size_t latency_frames() const { return lookahead_; }
    // The gain the last frame out was given before the knee: 1 while nothing was over the threshold.
    float gain() const { return gain_; }

private:
    LimiterSettings settings_;
    int channels_;
    std::size_t lookahead_;
    float attack_;   // share of the distance to the held peak the envelope rises each frame
    float release_;  // share of the distance to a lower peak the held peak falls, once the hold is over
    long hold_frames_;
    long held_ = 0;  // frames since the held peak last rose
    float held_peak_ = 0.0f;
    float envelope_ = 0.0f;
    float gain_ = 1.0f;
    std::vector<float> delay_;  // the last lookahead_ frames, a ring
    std::size_t next_ = 0;      // the oldest frame of the ring, the next one out
};

}  // namespace platform
