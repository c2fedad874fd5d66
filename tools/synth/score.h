// The score: what the text file says, before any sound is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

// Time inside a section is counted in ticks; 48 per beat fits halves, thirds,
// quarters, sixths, eighths, twelfths, sixteenths and twenty-fourths.
inline constexpr int TICKS_PER_BEAT = 48;

enum class Wave { sine, square, saw, triangle, noise, kick, snare, hat };

inline bool is_drum(Wave w) {
    return w == Wave::kick || w == Wave::snare || w == Wave::hat;
}

struct Voice {
    std::string name;
    Wave wave = Wave::sine;
    double gain = 0.5;
    double pan = 0.0;                                                  // -1 left .. +1 right
    double attack = 0.005, decay = 0.1, sustain = 0.8, release = 0.1;  // seconds, level
    double gate = 1.0;    // share of the written length that the key is held
    double duty = 0.5;    // pulse width of the square
    double cutoff = 0.0;  // two-pole low-pass in Hz, 0 = open
    double detune = 0.0;  // cents of a second oscillator, 0 = none
    double vibrato_rate = 0.0, vibrato_depth = 0.0, vibrato_delay = 0.0;  // Hz, semitones, fade-in s
    double fm_ratio = 0.0, fm_index = 0.0;                                // sine only: phase modulation
    double tune = 1.0;                                                    // drums: pitch factor
    double echo = 0.0;                                                    // send to the echo bus
};

// One step of a line: a rest, a tie, a note or chord (optionally sliding), or a drum hit.
struct Token {
    enum class Kind { rest, tie, note, hit } kind = Kind::rest;
    int ticks = 0;
    std::vector<double> pitches;  // Hz, one per chord tone
    double slide = 1.0;           // frequency ratio reached at key-up
    double velocity = 1.0;
};

struct Line {
    int voice = 0;
    std::vector<Token> tokens;
    long ticks() const;
};

struct Section {
    std::string name;
    std::vector<Line> lines;
    long ticks = 0;  // the longest line; shorter lines repeat to fill it
};

struct Score {
    std::string title;
    double tempo = 120.0;     // beats per minute
    int steps = 4;            // tokens per beat unless a line says otherwise
    double loudness = -16.0;  // RMS of the rendered file, dBFS
    std::uint32_t seed = 1;
    double echo_beats = 0.75, echo_feedback = 0.35;
    double length = 0.0;  // once: longest allowed, seconds (0 = as long as it rings)
    std::vector<Voice> voices;
    std::vector<Section> sections;
    std::vector<int> once, intro, loop;  // section indices in playing order
};

// Reads a score; throws std::runtime_error("file:line: what") on a mistake.
Score parse_score(const std::string& text, const std::string& file_name);

double note_frequency(const std::string& name);  // "A4" -> 440; throws on a bad name

}  // namespace synth
