// Oscillators, envelopes, drums, the echo bus, loop assembly and normalising.
#include "render.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace synth {
namespace {

// Turns a score into finished stereo samples, with loop points when an intro precedes the loop.
// Tokens become notes at absolute sample positions, each note is added into one shared bus, the
// echo runs once over that bus, and a window is cut out and brought to the wanted loudness. Looped
// scores are rendered with two passes of the loop back to back, so the window already carries the
// tails that ring over from the pass before. The order matters: the echo reads what the notes have
// sent, and the level is measured on the cut window alone.
constexpr double TAU = 2.0 * std::numbers::pi;
constexpr double MIN_ATTACK = 0.002, MIN_RELEASE = 0.004;  // shorter edges click
// Every file peaks well below the game's output limiter (-3 dBFS), so one sound alone, and
// mostly one effect over the music, passes it untouched; a dB of it is for the encoder's overshoot.
constexpr double CEILING_DB = -7.0;
constexpr double ECHO_FLOOR = 1e-4;  // echoes below -80 dB count as gone

// Every hit of a drum uses the same noise, like a sample: identical in each pass of
// a loop, which keeps the seam exact.
struct Noise {
    std::uint32_t state;
    explicit Noise(std::uint32_t seed) : state(seed * 2654435761u + 0x9e3779b9u) {
        // Xorshift maps zero to zero, so a zero state would give a constant instead of noise.
        if (state == 0) state = 1;
    }
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state is never zero, so results lie strictly between -1 and 1.
        return state / 2147483648.0 - 1.0;
    }
};

// Both low() and high() advance y, so call just one of them, once per sample, on each filter.
struct OnePole {  // low-pass; high-pass is the input minus it
    double k = 1.0, y = 0.0;
    explicit OnePole(double cutoff) : k(1.0 - std::exp(-TAU * cutoff / RATE)) {}
    double low(double x) { return y += k * (x - y); }
    double high(double x) { return x - low(x); }
};

// One sounding event. Pitches are frequencies in Hz, and slide is the frequency ratio reached at
// key up, where 1 means none.
struct Note {
    int voice = 0;
    long start = 0, end = 0;  // samples: key down, end of the written length
    std::vector<double> pitches;
    double slide = 1.0, velocity = 1.0;
};

// Three lanes of equal length. The send lane is mono and feeds the echo, independent of pan.
struct Bus {
    std::vector<double> left, right, send;
    explicit Bus(long n) : left(n), right(n), send(n) {}
    long size() const { return static_cast<long>(left.size()); }
};

// Band-limited step correction, so square and saw do not alias into whistles.
double blep(double t, double dt) {
    // t is the phase in 0..1 and dt the phase step per sample. Only the samples within one step of
    // the wrap are bent: with dt 0.1, t = 0.05 gives -0.25 and t = 0.95 gives 0.25.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double oscillator(const Voice& v, double phase, double dt, Noise& noise) {
    switch (v.wave) {
        case Wave::sine: return std::sin(TAU * phase);
        case Wave::square: {
            const double naive = phase < v.duty ? 1.0 : -1.0;
            // Phase travelled since the falling edge: with duty 0.25, phase 0.25 gives 0, so the
            // same correction fits both edges.
            const double fall = std::fmod(phase + 1.0 - v.duty, 1.0);
            // The last term removes the constant offset of an uneven duty: at 0.25 the mean is
            // -0.5, so the levels become 1.5 and -0.5.
            return naive + blep(phase, dt) - blep(fall, dt) - (2.0 * v.duty - 1.0);
        }
        case Wave::saw: return 2.0 * phase - 1.0 - blep(phase, dt);
        // The quarter shift makes the wave start at 0 and rise, as the sine does, so a note does
        // not begin on a jump.
        case Wave::triangle: return 1.0 - 4.0 * std::abs(std::fmod(phase + 0.25, 1.0) - 0.5);
        default: return noise.next();
    }
}

// Level while the key is down: a straight attack, then a squared fall to sustain. With sustain
// 0.6, halfway through the decay gives 0.6 + 0.4 * 0.25 = 0.7.
double held_level(const Voice& v, double t) {
    const double a = std::max(v.attack, MIN_ATTACK);
    if (t < a) return t / a;
    const double x = (t - a) / v.decay;
    return x < 1.0 ? v.sustain + (1.0 - v.sustain) * (1.0 - x) * (1.0 - x) : v.sustain;
}

double envelope(const Voice& v, double t, double key_up) {
    if (t < key_up) return held_level(v, t);
    const double x = (t - key_up) / std::max(v.release, MIN_RELEASE);
    // The release starts from the level held at key up, so a note let go during its attack does
    // not jump.
    return x < 1.0 ? held_level(v, key_up) * (1.0 - x) * (1.0 - x) : 0.0;
}

long note_length(const Voice& v, const Note& n) {
    // Drums ignore the written length and gate. After six decay times the exponential is down to
    // about 0.0025.
    if (is_drum(v.wave)) return std::lround(6.0 * v.decay * RATE);
    // render_tone computes the same key length; keep the two in step, or the release is cut short
    // or followed by silence.
    const long key = std::max(1L, std::lround(static_cast<double>(n.end - n.start) * v.gate));
    return key + std::lround(std::max(v.release, MIN_RELEASE) * RATE);
}

void mix(Bus& bus, const Voice& v, long at, double s) {
    if (at < 0 || at >= bus.size()) return;
    // Pan -1 gives angle 0, left only; pan 0 gives about 0.707 on both sides; pan 1 gives right
    // only.
    const double angle = (v.pan + 1.0) * std::numbers::pi / 4.0;  // constant power
    bus.left[at] += s * std::cos(angle);
    bus.right[at] += s * std::sin(angle);
    bus.send[at] += s * v.echo;
}

void render_drum(Bus& bus, const Voice& v, const Note& n, std::uint32_t seed) {
    Noise noise(seed);
    OnePole click_hp(2000.0), snare_hp(1500.0), snare_lp(9000.0), hat_hp1(6500.0 * v.tune), hat_hp2(6500.0 * v.tune);
    const long len = note_length(v, n);
    double phase = 0.0;
    for (long i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / RATE;
        // A 0.8 ms fade-in, and a cubic fall that brings the hit to zero at len, since the
        // exponentials never reach it. Halfway through, the fall still leaves 0.875.
        const double edge =
            std::min(1.0, t / 0.0008) * (1.0 - std::pow(static_cast<double>(i) / static_cast<double>(len), 3.0));
        double s = 0.0;
        if (v.wave == Wave::kick) {
            // At tune 1 the pitch drops from 158 Hz towards 48 Hz. Summing the phase step by step
            // keeps the wave continuous while the frequency moves.
            phase += v.tune * (48.0 + 110.0 * std::exp(-t / 0.03)) / RATE;
            s = std::sin(TAU * phase) * std::exp(-t / v.decay) +
                0.25 * click_hp.high(noise.next()) * std::exp(-t / 0.003);
        } else if (v.wave == Wave::snare) {
            phase += v.tune * 190.0 * (1.0 + 0.4 * std::exp(-t / 0.01)) / RATE;
            const double rattle = snare_lp.low(snare_hp.high(noise.next()));
            // The tuned body dies twice as fast as the rattle, which leaves noise at the end of
            // the hit.
            s = 0.45 * std::sin(TAU * phase) * std::exp(-t / (0.5 * v.decay)) + 0.9 * rattle * std::exp(-t / v.decay);
        } else {
            s = 1.5 * hat_hp2.high(hat_hp1.high(noise.next())) * std::exp(-t / v.decay);
        }
        mix(bus, v, n.start + i, s * edge * v.gain * n.velocity);
    }
}

void render_tone(Bus& bus, const Voice& v, const Note& n, std::uint32_t seed) {
    // At least one sample, because the slide divides by key_up.
    const long key = std::max(1L, std::lround(static_cast<double>(n.end - n.start) * v.gate));
    const double key_up = static_cast<double>(key) / RATE;
    const long len = note_length(v, n);
    // Dividing by the root of the pitch count keeps chords near the loudness of single notes: four
    // pitches play at half amplitude each.
    const double amp = v.gain * n.velocity / std::sqrt(static_cast<double>(n.pitches.size()));
    const double spread = std::exp2(v.detune / 1200.0);
    for (const double f0 : n.pitches) {
        Noise noise(seed);
        // A cutoff of 0 or less means no filter. RATE only fills the constructor then, as the
        // filters are skipped below.
        OnePole lp1(v.cutoff > 0 ? v.cutoff : RATE), lp2(v.cutoff > 0 ? v.cutoff : RATE);
        double phase = 0.0, phase2 = 0.0, mod_phase = 0.0;
        for (long i = 0; i < len; ++i) {
            const double t = static_cast<double>(i) / RATE;
            double f = f0;
            // The slide is even in pitch, not in Hz: a ratio of 2 stands at 1.414 halfway. It
            // stays at its target through the release.
            if (n.slide != 1.0) f *= std::pow(n.slide, std::min(1.0, t / key_up));
            if (v.vibrato_depth > 0) {
                const double onset = v.vibrato_delay > 0 ? std::min(1.0, t / v.vibrato_delay) : 1.0;
                // Depth is in semitones, hence the division by 12, and grows from nothing over the
                // vibrato delay.
                f *= std::exp2(v.vibrato_depth * onset * std::sin(TAU * v.vibrato_rate * t) / 12.0);
            }
            const double env = envelope(v, t, key_up);
            const double dt = f / RATE;
            double s = 0.0;
            if (v.wave == Wave::sine && v.fm_ratio > 0) {
                // The envelope also scales the modulation index, so the tone gets plainer as it
                // fades.
                s = std::sin(TAU * phase + v.fm_index * env * std::sin(TAU * mod_phase));
                mod_phase = std::fmod(mod_phase + dt * v.fm_ratio, 1.0);
            } else {
                s = oscillator(v, phase, dt, noise);
            }
            if (v.detune != 0.0) {
                s = 0.5 * (s + oscillator(v, phase2, dt * spread, noise));
                phase2 = std::fmod(phase2 + dt * spread, 1.0);
            }
            phase = std::fmod(phase + dt, 1.0);
            if (v.cutoff > 0) s = lp2.low(lp1.low(s));
            mix(bus, v, n.start + i, s * env * amp);
        }
    }
}

// Ping-pong echo of the send bus, a little darker at each repeat.
void apply_echo(Bus& bus, const Score& score, long delay) {
    std::vector<double> el(bus.size()), er(bus.size());
    OnePole damp(3500.0);
    const double fb = score.echo_feedback;
    // Starting at delay keeps both look-backs inside the buffers.
    for (long i = delay; i < bus.size(); ++i) {
        // Left repeats at odd multiples of the delay, right at even ones, each fb times the one
        // before: with fb 0.5, gains run 1, 0.5, 0.25 before damping. The filter sits on the left
        // path, so it acts once per round trip.
        el[i] = damp.low(bus.send[i - delay] + fb * er[i - delay]);
        er[i] = fb * el[i - delay];
        bus.left[i] += 0.6 * el[i];
        bus.right[i] += 0.6 * er[i];
    }
}

struct Pass {
    // Not owned: it points into the Score, which must outlive the pass.
    const std::vector<int>* sections;
    long base;  // first sample
};

double samples_per_tick(const Score& s) {
    return RATE * 60.0 / (s.tempo * TICKS_PER_BEAT);
}

long pass_samples(const Score& s, const std::vector<int>& sections) {
    // Ticks are summed before the single rounding, just as lay_out rounds from the pass base, so
    // one pass ends exactly where the next begins.
    long ticks = 0;
    for (int i : sections) ticks += s.sections[i].ticks;
    return std::lround(static_cast<double>(ticks) * samples_per_tick(s));
}

// Lays the tokens out as notes in samples; a tie carries across sections and passes.
std::vector<Note> lay_out(const Score& score, const std::vector<Pass>& passes) {
    std::vector<Note> notes;
    // For each voice, the index of the note a tie may lengthen, or -1. Indices stay valid while
    // the vector grows; pointers would not.
    std::vector<long> open(score.voices.size(), -1);
    const double spt = samples_per_tick(score);
    for (const Pass& pass : passes) {
        long tick = 0;
        auto at = [&](long t) { return pass.base + std::lround(static_cast<double>(t) * spt); };
        for (int si : *pass.sections) {
            const Section& sec = score.sections[si];
            for (std::size_t v = 0; v < score.voices.size(); ++v) {
                const auto line = std::find_if(sec.lines.begin(), sec.lines.end(),
                                               [&](const Line& l) { return l.voice == static_cast<int>(v); });
                if (line == sec.lines.end()) {
                    // A voice with no line here is silent, and a tie in a later section cannot
                    // revive its old note.
                    open[v] = -1;
                    continue;
                }
                // A line shorter than its section repeats until the section is full. Its tokens
                // must add up to more than zero ticks or t never advances, and the end is checked
                // only between repeats, so its length should divide the section's.
                for (long t = tick; t < tick + sec.ticks;) {
                    for (const Token& tok : line->tokens) {
                        const long end = at(t + tok.ticks);
                        if (tok.kind == Token::Kind::tie) {
                            if (open[v] >= 0) notes[open[v]].end = end;
                        } else if (tok.kind == Token::Kind::rest) {
                            open[v] = -1;
                        } else {
                            notes.push_back({static_cast<int>(v), at(t), end, tok.pitches, tok.slide, tok.velocity});
                            // Only plain notes stay open; a tie after another kind of hit changes
                            // nothing.
                            open[v] = tok.kind == Token::Kind::note ? static_cast<long>(notes.size()) - 1 : -1;
                        }
                        t += tok.ticks;
                    }
                }
            }
            tick += sec.ticks;
        }
    }
    return notes;
}

double rms_of(const std::vector<double>& l, const std::vector<double>& r) {
    double sum = 0.0;
    for (std::size_t i = 0; i < l.size(); ++i) sum += l[i] * l[i] + r[i] * r[i];
    return std::sqrt(sum / static_cast<double>(2 * std::max<std::size_t>(1, l.size())));
}

// A memoryless soft knee: continuous, so a seamless loop stays seamless, and it never
// passes the ceiling. It only touches the loudest few transients.
double limit(double x, double ceiling) {
    // Up to 60% of the ceiling samples pass unchanged. Above that tanh starts with slope 1, so
    // there is no corner: with ceiling 0.447, an input of 0.447 comes out near 0.404.
    const double knee = 0.6 * ceiling;
    const double a = std::abs(x);
    if (a <= knee) return x;
    return std::copysign(knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee)), x);
}

void normalise(Audio& out, std::vector<double> l, std::vector<double> r, double loudness_db) {
    const double target = std::pow(10.0, loudness_db / 20.0);
    const double ceiling = std::pow(10.0, CEILING_DB / 20.0);
    const double rms = rms_of(l, r);
    // Also guards the division by rms below.
    if (rms <= 0) throw std::runtime_error("the score renders silence");
    std::vector<double> ol(l.size()), orr(r.size());
    double gain = target / rms;
    for (int round = 0; round < 6; ++round) {  // the limiter costs a little loudness: make it up
        for (std::size_t i = 0; i < l.size(); ++i) {
            // Each round limits the untouched input again with a new gain, so the distortion does
            // not pile up.
            ol[i] = limit(l[i] * gain, ceiling);
            orr[i] = limit(r[i] * gain, ceiling);
        }
        gain *= target / rms_of(ol, orr);
    }
    double peak = 0.0;
    out.left.resize(l.size());
    out.right.resize(r.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
        out.left[i] = static_cast<float>(ol[i]);
        out.right[i] = static_cast<float>(orr[i]);
        peak = std::max({peak, std::abs(ol[i]), std::abs(orr[i])});
    }
    out.peak_db = 20.0 * std::log10(peak);
    out.rms_db = 20.0 * std::log10(rms_of(ol, orr));
}

}  // namespace

Audio render(const Score& score) {
    std::vector<Pass> passes;
    long intro = 0, loop = 0;
    if (!score.once.empty()) {
        passes.push_back({&score.once, 0});
    } else {
        intro = score.intro.empty() ? 0 : pass_samples(score, score.intro);
        loop = pass_samples(score, score.loop);
        if (intro > 0) passes.push_back({&score.intro, 0});
        passes.push_back({&score.loop, intro});
        // The second pass starts with the first one's tails still sounding, as a player hears it
        // when looping.
        passes.push_back({&score.loop, intro + loop});
    }
    const std::vector<Note> notes = lay_out(score, passes);

    const long delay = std::lround(score.echo_beats * 60.0 / score.tempo * RATE);
    bool echoes = false;
    long last = 0, overhang = 0;
    for (const Note& n : notes) {
        const Voice& v = score.voices[n.voice];
        const long len = note_length(v, n);
        last = std::max(last, n.start + len);
        // How far the longest-ringing note sounds past its written end.
        overhang = std::max(overhang, n.start + len - n.end);
        echoes = echoes || v.echo > 0;
    }
    long echo_tail = 0;
    // Counts the repeats until feedback falls below the floor, plus two spare: 0.5 needs 14, so 16
    // delays. This relies on a feedback below 1, since log(1) is 0.
    if (echoes && score.echo_feedback > 0)
        echo_tail = delay * (2 + static_cast<long>(std::ceil(std::log(ECHO_FLOOR) / std::log(score.echo_feedback))));
    else if (echoes)
        echo_tail = 2 * delay;
    const long tail = overhang + echo_tail;
    // A longer tail would reach past the one pass rendered ahead of the window, so the seam would
    // no longer match.
    if (score.once.empty() && tail > loop)
        throw std::runtime_error("the sounds ring longer than the loop: lengthen the loop");

    Bus bus(std::max(last + echo_tail, intro + 2 * loop));
    for (const Note& n : notes) {
        const Voice& v = score.voices[n.voice];
        // The seed depends on the voice, not the note, so both loop passes get the same noise.
        const std::uint32_t seed = score.seed * 7919u + static_cast<std::uint32_t>(n.voice);
        if (is_drum(v.wave))
            render_drum(bus, v, n, seed);
        else
            render_tone(bus, v, n, seed);
    }
    if (echoes) apply_echo(bus, score, delay);

    long from = 0, count = 0;
    Audio out;
    if (!score.once.empty()) {
        count = last + echo_tail;
        if (score.length > 0) count = std::min(count, std::lround(score.length * RATE));
    } else if (intro == 0) {
        // The second pass is the whole file, so it loops from end to start.
        from = loop;
        count = loop;
    } else {
        // The loop point waits until the intro's tails have died, since they sound only once. With
        // intro 1000, tail 800 and loop 5000, the loop starts at 1800 and the file ends at 6800,
        // where the sound matches sample 1800 again.
        out.loop_start = intro + tail;
        out.loop_length = loop;
        count = intro + tail + loop;
    }
    std::vector<double> l(bus.left.begin() + from, bus.left.begin() + from + count);
    std::vector<double> r(bus.right.begin() + from, bus.right.begin() + from + count);
    if (!score.once.empty()) {  // a last short fade, in case 'length' cut a tail
        // 20 ms, or the whole sound if shorter. i counts back from the end, so the last sample
        // becomes exactly 0.
        const long fade = std::min(count, static_cast<long>(RATE / 50));
        for (long i = 0; i < fade; ++i) {
            const double g = static_cast<double>(i) / static_cast<double>(fade);
            l[count - 1 - i] *= g * g;
            r[count - 1 - i] *= g * g;
        }
    }
    normalise(out, std::move(l), std::move(r), score.loudness);
    return out;
}

}  // namespace synth
