#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/common/limiter.h"

namespace {

constexpr int RATE = 44100;
// The figures the mix was balanced against, written out here so that a changed default fails.
constexpr float THRESHOLD = 0.708f;  // -3 dBFS
constexpr float CEILING = 0.891f;    // -1 dBFS
constexpr double LOOKAHEAD = 0.0015, ATTACK = 0.0004, HOLD = 0.02, RELEASE = 0.15;  // seconds

// Interleaved stereo: a sine of `level` on the left and a quieter one of another pitch on the right.
std::vector<float> stereo_sine(double seconds, float level, double hz = 440.0) {
    const auto frames = static_cast<std::size_t>(seconds * RATE);
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / RATE;
        out[2 * i] = level * static_cast<float>(std::sin(2 * std::numbers::pi * hz * t));
        out[2 * i + 1] = 0.6f * level * static_cast<float>(std::sin(2 * std::numbers::pi * 1.5 * hz * t));
    }
    return out;
}

std::vector<float> joined(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

float peak_of(const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float peak = 0.0f;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::abs(s[i]));
    return peak;
}

// Runs the limiter a frame at a time, recording the gain each frame was given, and gives the output
// moved back by the limiter's latency, so that it lines up with the input.
struct Limited {
    std::vector<float> out;
    std::vector<float> gains;
};
Limited limit(const std::vector<float>& in) {
    platform::Limiter limiter(RATE, 2);
    const std::size_t lag = 2 * limiter.latency_frames();
    std::vector<float> samples = in;
    samples.resize(in.size() + lag, 0.0f);
    Limited run;
    for (std::size_t f = 0; f < samples.size() / 2; ++f) {
        limiter.process(samples.data() + 2 * f, 1);
        if (2 * f >= lag) run.gains.push_back(limiter.gain());
    }
    run.out.assign(samples.begin() + static_cast<std::ptrdiff_t>(lag), samples.end());
    return run;
}

// A square wave: every sample has the same size, so the limiter's envelope shows its own timing.
std::vector<float> stereo_square(double seconds, float level, double hz = 500.0) {
    const auto frames = static_cast<std::size_t>(seconds * RATE);
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = std::fmod(static_cast<double>(i) * hz / RATE, 1.0) < 0.5 ? level : -level;
        out[2 * i] = v;
        out[2 * i + 1] = -v;
    }
    return out;
}

// The envelope the gain was made from, frame by frame as the frames went in (not lined up with
// the output): the threshold over the gain, where the gain is below 1.
std::vector<double> envelope_as_fed(const std::vector<float>& in) {
    platform::Limiter limiter(RATE, 2);
    std::vector<float> samples = in;
    std::vector<double> envelope;
    for (std::size_t f = 0; f < samples.size() / 2; ++f) {
        limiter.process(samples.data() + 2 * f, 1);
        envelope.push_back(limiter.gain() < 1.0f ? THRESHOLD / limiter.gain() : 0.0);
    }
    return envelope;
}

TEST(Limiter, LeavesEverySampleAtOrBelowTheThresholdUntouched) {
    // A sound that reaches the threshold exactly, after silence, with a quiet tail: bit for bit the same.
    std::vector<float> in =
        joined(joined(std::vector<float>(882, 0.0f), stereo_sine(0.5, THRESHOLD)), stereo_sine(0.3, 0.01f, 90.0));
    in[2000] = THRESHOLD;
    in[3001] = -THRESHOLD;
    const Limited run = limit(in);
    EXPECT_EQ(run.out, in);
    EXPECT_TRUE(std::all_of(run.gains.begin(), run.gains.end(), [](float g) { return g == 1.0f; }));
}

TEST(Limiter, NeverReachesFullScale) {
    struct Case {
        const char* name;
        std::vector<float> in;
    };
    std::vector<float> spike(2000, 0.1f);
    spike[1000] = 100.0f;
    spike[1001] = -100.0f;
    const std::vector<Case> cases{
        {"a loud sine", stereo_sine(1.0, 4.0f)},
        {"silence, then at once far over", joined(std::vector<float>(400, 0.0f), stereo_sine(0.2, 8.0f, 3000.0))},
        {"one sample spike", spike},
        {"a single sample just over", {0.0f, 0.0f, 2.0f * THRESHOLD, 0.0f, 0.0f, 0.0f}},
        {"just over the threshold", stereo_sine(0.5, 1.05f * THRESHOLD)},
    };
    for (const Case& c : cases) {
        const Limited run = limit(c.in);
        EXPECT_LE(peak_of(run.out), CEILING) << c.name;
        EXPECT_LT(CEILING, 1.0f);
    }
}

TEST(Limiter, TurnsDownSmoothlyAndRecovers) {
    // Quiet, a pile-up three times too loud, quiet again.
    const std::vector<float> quiet = stereo_sine(0.3, 0.3f);
    const std::vector<float> in = joined(joined(quiet, stereo_sine(0.5, 3.0f * THRESHOLD)), stereo_sine(1.0, 0.3f));
    const Limited run = limit(in);
    const std::size_t loud_from = quiet.size() / 2, loud_to = loud_from + RATE / 2;

    // A click is the gain switching at once; here no frame takes more than a fifth of the way.
    float largest_step = 0.0f;
    for (std::size_t i = 1; i < run.gains.size(); ++i)
        largest_step = std::max(largest_step, std::abs(run.gains[i] - run.gains[i - 1]));
    const float lowest = *std::min_element(run.gains.begin(), run.gains.end());
    EXPECT_LT(lowest, 0.5f);
    EXPECT_LT(largest_step, 0.2f * (1.0f - lowest)) << "the gain jumps: a click";

    // Looking ahead, the gain is down before the loud part comes out, and then does the work rather
    // than the knee: the level sits at the threshold from the start.
    const float settled = peak_of(run.out, 2 * loud_from, 2 * loud_to);
    EXPECT_GT(settled, 0.95f * THRESHOLD);
    EXPECT_LT(settled, 1.05f * THRESHOLD);
    // Both channels get the same gain, so the louder one does not push the stereo picture aside.
    const std::size_t f = loud_from + RATE / 4;
    const float left = run.out[2 * f] / in[2 * f], right = run.out[2 * f + 1] / in[2 * f + 1];
    EXPECT_NEAR(left, right, 1e-4f);
    // Within a second of the end the quiet sound is back at its own level.
    EXPECT_EQ(run.gains.back(), 1.0f);
}

TEST(Limiter, KneeBendsWithoutAKink) {
    float last = 0.0f;
    for (float x = 0.0f; x < 20.0f; x += 0.001f) {
        const float y = platform::soft_knee(x, THRESHOLD, CEILING);
        EXPECT_GE(y, last) << x;
        EXPECT_LE(y - last, 0.001f * 1.001f) << "steeper than the identity at " << x;
        EXPECT_EQ(platform::soft_knee(-x, THRESHOLD, CEILING), -y);
        last = y;
    }
    EXPECT_LT(last, CEILING);
}

TEST(Limiter, TheThresholdIsMinusThreeDecibels) {
    // Just under it passes untouched; just over it is turned down; far over it settles on it.
    EXPECT_EQ(limit(stereo_sine(0.3, 0.700f)).out, stereo_sine(0.3, 0.700f));
    const Limited over = limit(stereo_sine(0.3, 0.716f));
    EXPECT_LT(*std::min_element(over.gains.begin(), over.gains.end()), 1.0f);
    const Limited loud = limit(stereo_square(0.5, 4.0f));
    EXPECT_NEAR(peak_of(loud.out, loud.out.size() / 2), 0.708f, 0.001f);
}

TEST(Limiter, AttackHoldAndReleaseTakeTheirTimes) {
    // Silence, a loud square, silence: the envelope rises towards the level, holds it, then falls.
    constexpr float LEVEL = 4.0f;
    const std::size_t onset = RATE / 10, end = onset + RATE / 5;
    const std::vector<float> in =
        joined(joined(std::vector<float>(2 * onset, 0.0f), stereo_square(0.2, LEVEL)), std::vector<float>(RATE, 0.0f));
    const std::vector<double> e = envelope_as_fed(in);
    const auto seconds = [](double frames) { return frames / RATE; };

    // Rising: level - e(t) shrinks by e each attack time, starting as the loud part goes in.
    const std::size_t r1 = onset + 10, r2 = onset + 40;
    ASSERT_GT(e[r1], 0.0);
    const double attack = seconds(r2 - r1) / std::log((LEVEL - e[r1]) / (LEVEL - e[r2]));
    EXPECT_NEAR(attack, ATTACK, 0.00003);
    const double rise_starts = r1 + attack * RATE * std::log(1.0 - e[r1] / LEVEL);
    EXPECT_NEAR(seconds(rise_starts), seconds(onset), 0.00005);

    // Held at the level after the loud part went in, then falling towards the silence.
    EXPECT_NEAR(e[end + static_cast<std::size_t>(0.9 * HOLD * RATE)], LEVEL, 1e-5);
    const std::size_t f1 = end + RATE / 20, f2 = end + RATE / 4;
    ASSERT_GT(e[f2], 0.0);
    const double release = seconds(f2 - f1) / std::log(e[f1] / e[f2]);
    EXPECT_NEAR(release, RELEASE, 0.002);
    const double fall_starts = f1 - release * RATE * std::log(LEVEL / e[f1]);
    EXPECT_NEAR(seconds(fall_starts - end), HOLD, 0.0005);
}

TEST(Limiter, LooksOneAndAHalfMillisecondsAhead) {
    // A quiet sound comes out whole, later by the look-ahead and by nothing else.
    platform::Limiter limiter(RATE, 2);
    std::vector<float> in = stereo_sine(0.05, 0.3f, 1234.0);
    std::vector<float> out = in;
    limiter.process(out.data(), out.size() / 2);
    const std::size_t lag = static_cast<std::size_t>(std::lround(LOOKAHEAD * RATE));
    EXPECT_EQ(limiter.latency_frames(), lag);
    EXPECT_TRUE(std::equal(in.begin(), in.end() - static_cast<std::ptrdiff_t>(2 * lag),
                           out.begin() + static_cast<std::ptrdiff_t>(2 * lag)));
}

TEST(Limiter, WhatGetsPastTheGainIsBentTowardsMinusOneDecibel) {
    // A sudden loud onset outruns the attack for a moment: those samples reach the knee, which
    // bends them towards the ceiling; every sample out is the knee of the gained sample in.
    const std::vector<float> in = joined(std::vector<float>(2000, 0.0f), stereo_sine(0.1, 6.0f, 2000.0));
    const Limited run = limit(in);
    int bent = 0;
    for (std::size_t i = 0; i < run.out.size(); ++i) {
        const float gained = in[i] * run.gains[i / 2];
        bent += std::abs(gained) > THRESHOLD;
        ASSERT_FLOAT_EQ(run.out[i], platform::soft_knee(gained, THRESHOLD, CEILING)) << "sample " << i;
    }
    EXPECT_GT(bent, 0) << "the onset never reached the knee";
    EXPECT_LT(peak_of(run.out), CEILING);
}

}  // namespace
