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

Limiter::Limiter(int sample_rate, const LimiterSettings& settings)
    : settings_(settings),
      attack_(smoothing(settings.attack_seconds, sample_rate)),
      release_(smoothing(settings.release_seconds, sample_rate)),
      hold_frames_(std::lround(settings.hold_seconds * sample_rate)) {}

void Limiter::process(float* samples, std::size_t frames, int channels) {
    const float threshold = settings_.threshold, ceiling = settings_.ceiling;
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = samples + f * static_cast<std::size_t>(channels);
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c) peak = std::max(peak, std::abs(frame[c]));
        // The envelope moves towards the peak and stops there, rounding included, so it passes the
        // threshold only after a peak did: below it the gain stays exactly 1 and the knee is the identity.
        if (peak > envelope_) {
            envelope_ = std::min(peak, envelope_ + attack_ * (peak - envelope_));
            held_ = 0;
        } else if (++held_ > hold_frames_) {
            envelope_ = std::max(peak, envelope_ + release_ * (peak - envelope_));
        }
        gain_ = envelope_ > threshold ? threshold / envelope_ : 1.0f;
        if (gain_ == 1.0f && peak <= threshold) continue;
        for (int c = 0; c < channels; ++c) frame[c] = soft_knee(frame[c] * gain_, threshold, ceiling);
    }
}

}  // namespace platform
