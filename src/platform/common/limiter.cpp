#include "platform/common/limiter.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

float smoothing(double seconds, int sample_rate) {
    return static_cast<float>(1.0 - std::exp(-1.0 / (std::max(seconds, 1e-6) * std::max(sample_rate, 1))));
}

}  // namespace

float soft_knee(float x, float threshold, float ceiling) {
    const float a = std::abs(x);
    if (a <= threshold) return x;
    const float room = ceiling - threshold;
    // tanh rounds to 1 for large inputs; the min keeps the result strictly below the ceiling.
    const float bent = threshold + room * std::min(std::tanh((a - threshold) / room), 0.9999f);
    return std::copysign(bent, x);
}

Limiter::Limiter(int sample_rate, int channels, const LimiterSettings& settings)
    : settings_(settings),
      channels_(std::max(channels, 1)),
      lookahead_(static_cast<std::size_t>(std::max(1L, std::lround(settings.lookahead_seconds * sample_rate)))),
      attack_(smoothing(settings.attack_seconds, sample_rate)),
      release_(smoothing(settings.release_seconds, sample_rate)),
      hold_frames_(std::lround(settings.hold_seconds * sample_rate)),
      delay_(lookahead_ * static_cast<std::size_t>(channels_), 0.0f) {}

void Limiter::process(float* samples, std::size_t frames) {
    const float threshold = settings_.threshold, ceiling = settings_.ceiling;
    const auto channels = static_cast<std::size_t>(channels_);
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = samples + f * channels;
        float peak = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) peak = std::max(peak, std::abs(frame[c]));
        // The held peak jumps up at once, stays for the hold, then lets go slowly; the envelope rises
        // towards it smoothly and follows it down. Both only ever move towards a peak that came in,
        // so nothing passes the threshold unless a peak did: below it the gain stays exactly 1.
        if (peak >= held_peak_) {
            held_peak_ = peak;
            held_ = 0;
        } else if (++held_ > hold_frames_) {
            held_peak_ = std::max(peak, held_peak_ + release_ * (peak - held_peak_));
        }
        envelope_ =
            held_peak_ > envelope_ ? std::min(held_peak_, envelope_ + attack_ * (held_peak_ - envelope_)) : held_peak_;
        gain_ = envelope_ > threshold ? threshold / envelope_ : 1.0f;

        float* delayed = delay_.data() + next_ * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            const float in = frame[c];
            frame[c] = soft_knee(delayed[c] * gain_, threshold, ceiling);
            delayed[c] = in;
        }
        next_ = next_ + 1 == lookahead_ ? 0 : next_ + 1;
    }
}

}  // namespace platform
