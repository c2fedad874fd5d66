// Parser of the text score; the format is described in README.md beside this file.
#include "score.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

namespace synth {
namespace {

// Carries a message without its position; parse_score catches it and puts the file name and line
// in front. Being a runtime_error, it can also be caught by outside callers of note_frequency.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs of whitespace count as one gap, so no word is ever empty. A carriage return left by a
// Windows line ending is whitespace too and drops out here.
std::vector<std::string> split_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Returns one part more than there are separators, so the result is never empty: "" gives one
// empty part and "a::b" gives three, the middle one empty.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const auto at = s.find(sep, from);
        // At the last part 'at' is npos, and substr cuts the oversized count down to the end of
        // the string.
        parts.push_back(s.substr(from, at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

double to_number(const std::string& s) {
    double v = 0.0;
    const auto* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, v);
    // The pointer test refuses trailing text: "1.5x" parses as 1.5 but stops before the x.
    // from_chars also accepts "inf" and "nan", which would slip through the range checks further
    // on, hence isfinite.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) throw Error("not a number: '" + s + "'");
    return v;
}

int to_int(const std::string& s) {
    const double v = to_number(s);
    // Spellings such as "4.0" or "1e3" pass because only the value counts. The 1e9 limit keeps the
    // cast inside a 32-bit int.
    if (v != std::floor(v) || std::abs(v) > 1e9) throw Error("not a whole number: '" + s + "'");
    return static_cast<int>(v);
}

Wave to_wave(const std::string& s) {
    static const std::map<std::string, Wave> waves = {
        {"sine", Wave::sine}, {"square", Wave::square},     {"pulse", Wave::square},
        {"saw", Wave::saw},   {"triangle", Wave::triangle}, {"noise", Wave::noise},
        {"kick", Wave::kick}, {"snare", Wave::snare},       {"hat", Wave::hat}};
    const auto it = waves.find(s);
    if (it == waves.end()) throw Error("unknown wave '" + s + "'");
    return it->second;
}

// Drums decay on their own; the envelope fields mean the decay time there.
Voice voice_defaults(const std::string& name, Wave wave) {
    // Only the decay differs between drums. These are starting values, which the key=value
    // settings of the voice directive then overwrite.
    Voice v;
    v.name = name;
    v.wave = wave;
    if (wave == Wave::kick) v.decay = 0.16;
    if (wave == Wave::snare) v.decay = 0.11;
    if (wave == Wave::hat) v.decay = 0.035;
    return v;
}

// Applies one key=value setting, then checks the whole voice again, so an error is reported
// against the setting that caused it. An empty value still yields one part, which to_number
// refuses.
void set_voice_field(Voice& v, const std::string& key, const std::string& value) {
    const auto parts = split(value, ':');
    auto num = [&](std::size_t i) {
        // "adsr=0.01:0.1" fails here when the third value is asked for.
        if (i >= parts.size()) throw Error("'" + key + "' needs more values, separated by ':'");
        return to_number(parts[i]);
    };
    if (key == "gain")
        v.gain = num(0);
    else if (key == "pan")
        v.pan = num(0);
    else if (key == "adsr") {
        v.attack = num(0);
        v.decay = num(1);
        v.sustain = num(2);
        v.release = num(3);
    } else if (key == "attack")
        v.attack = num(0);
    else if (key == "decay")
        v.decay = num(0);
    else if (key == "sustain")
        v.sustain = num(0);
    else if (key == "release")
        v.release = num(0);
    else if (key == "gate")
        v.gate = num(0);
    else if (key == "duty")
        v.duty = num(0);
    else if (key == "cutoff")
        v.cutoff = num(0);
    else if (key == "detune")
        v.detune = num(0);
    else if (key == "vibrato") {
        v.vibrato_rate = num(0);
        v.vibrato_depth = num(1);
        // The third value is optional: "vibrato=5:0.3" fades in over 0 seconds.
        v.vibrato_delay = parts.size() > 2 ? num(2) : 0.0;
    } else if (key == "fm") {
        v.fm_ratio = num(0);
        v.fm_index = num(1);
    } else if (key == "tune")
        v.tune = num(0);
    else if (key == "echo")
        v.echo = num(0);
    else
        throw Error("unknown voice setting '" + key + "'");
    if (v.gain < 0 || v.pan < -1 || v.pan > 1 || v.attack < 0 || v.decay <= 0 || v.release < 0 || v.sustain < 0 ||
        v.sustain > 1 || v.gate <= 0 || v.gate > 1 || v.duty <= 0 || v.duty >= 1 || v.cutoff < 0 || v.echo < 0 ||
        v.tune <= 0)
        throw Error("'" + key + "=" + value + "' is out of range");
}

// Semitones above the root, starting with the root itself, so the first pitch of a named chord is
// its root.
const std::map<std::string, std::vector<int>>& chord_shapes() {
    static const std::map<std::string, std::vector<int>> shapes = {
        {"maj", {0, 4, 7}},      {"min", {0, 3, 7}},      {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}}, {"min7", {0, 3, 7, 10}}, {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},     {"dim", {0, 3, 6}},      {"5", {0, 7, 12}}};
    return shapes;
}

// Takes "A3:min", "C4+E4+G4" or a single note. The result has at least one pitch, since a bad or
// empty part makes note_frequency throw; parse_token relies on that when it calls front().
std::vector<double> parse_chord(const std::string& s) {
    std::vector<double> pitches;
    const auto colon = s.find(':');
    if (colon != std::string::npos) {
        const double root = note_frequency(s.substr(0, colon));
        const auto it = chord_shapes().find(s.substr(colon + 1));
        if (it == chord_shapes().end()) throw Error("unknown chord '" + s + "'");
        // Each semitone multiplies the frequency by the twelfth root of two: "A3:min" has the root
        // 220 Hz and gives 220, about 261.6 and about 329.6 Hz.
        for (int semis : it->second) pitches.push_back(root * std::exp2(semis / 12.0));
        return pitches;
    }
    for (const auto& part : split(s, '+')) pitches.push_back(note_frequency(part));
    return pitches;
}

// Turns one word into one token of the given length. Rests and ties are handled before the drum
// test because both kinds of voice accept them.
Token parse_token(const std::string& word, int ticks, bool drum) {
    Token t;
    t.ticks = ticks;
    if (word == ".") return t;
    if (word == "_") {
        t.kind = Token::Kind::tie;
        return t;
    }
    if (word == "x" || word == "X" || word == "o") {
        if (!drum) throw Error("'" + word + "' is a drum hit, but this voice plays notes");
        t.kind = Token::Kind::hit;
        t.velocity = word == "X" ? 1.3 : word == "o" ? 0.45 : 1.0;
        return t;
    }
    if (drum) throw Error("drum voices take x, X, o, '.' and '_', not '" + word + "'");
    t.kind = Token::Kind::note;
    const auto arrow = word.find('>');
    t.pitches = parse_chord(word.substr(0, arrow));
    // The slide is stored as a ratio measured from the first pitch, not as a target in Hz: "A4>A5"
    // gives 880 / 440 = 2. Without an arrow it stays at 1.
    if (arrow != std::string::npos) t.slide = note_frequency(word.substr(arrow + 1)) / t.pitches.front();
    return t;
}

// Holds what must survive from one line of text to the next. Each non-empty line goes to
// directive, which passes voice lines on to voice_line; finish runs once after the last line, when
// every section is complete.
struct Parser {
    Score score;
    // Names map to positions in score.voices and score.sections. Positions stay valid while those
    // vectors grow, where pointers would not.
    std::map<std::string, int> voice_index, section_index;
    int section = -1;
    std::vector<bool> written;  // voices given a line in the current section (not inherited)

    int find_section(const std::string& name) const {
        const auto it = section_index.find(name);
        if (it == section_index.end()) throw Error("no section named '" + name + "'");
        return it->second;
    }

    // Names are looked up at once, so a section must be defined above the 'once', 'intro' or
    // 'loop' line that plays it. The same name may appear several times and is kept each time.
    std::vector<int> section_list(const std::vector<std::string>& w) const {
        if (w.size() < 2) throw Error("'" + w[0] + "' needs at least one section name");
        std::vector<int> list;
        for (std::size_t i = 1; i < w.size(); ++i) list.push_back(find_section(w[i]));
        return list;
    }

    // Expects a first word ending in ':', which directive has checked. The tokens are collected in
    // full before the section is touched.
    void voice_line(const std::vector<std::string>& w) {
        if (section < 0) throw Error("a voice line must be inside a section");
        std::string head = w[0].substr(0, w[0].size() - 1);
        // The 'steps' value in force at this line is the default. A suffix overrides it for this
        // line only: "lead/3:" makes each token 48 / 3 = 16 ticks long.
        int per_beat = score.steps;
        if (const auto slash = head.find('/'); slash != std::string::npos) {
            per_beat = to_int(head.substr(slash + 1));
            head = head.substr(0, slash);
        }
        // Token lengths are whole ticks, so 5 per beat is refused, as 48 / 5 leaves a remainder.
        // Testing for zero first keeps the modulo valid.
        if (per_beat <= 0 || TICKS_PER_BEAT % per_beat != 0)
            throw Error("tokens per beat must divide " + std::to_string(TICKS_PER_BEAT));
        const auto it = voice_index.find(head);
        if (it == voice_index.end()) throw Error("no voice named '" + head + "'");
        const int v = it->second;
        const bool drum = is_drum(score.voices[v].wave);

        std::vector<Token> tokens;
        // Index of the first token in the open group, or npos while no group is open.
        std::size_t group = std::string::npos;
        for (std::size_t i = 1; i < w.size(); ++i) {
            const std::string& word = w[i];
            if (word == "|") continue;
            if (word == "(") {
                if (group != std::string::npos) throw Error("groups do not nest");
                group = tokens.size();
            } else if (word.size() > 2 && word.compare(0, 2, ")x") == 0) {
                if (group == std::string::npos) throw Error("')xN' without '('");
                const int times = to_int(word.substr(2));
                if (times < 1) throw Error("a group repeats at least once");
                // The body is copied out first, since inserting a vector's own range into itself
                // is not allowed. The first pass is already in place, so "( C4 E4 )x3" adds two
                // copies and ends with six tokens.
                const std::vector<Token> body(tokens.begin() + static_cast<long>(group), tokens.end());
                for (int k = 1; k < times; ++k) tokens.insert(tokens.end(), body.begin(), body.end());
                group = std::string::npos;
            } else {
                tokens.push_back(parse_token(word, TICKS_PER_BEAT / per_beat, drum));
            }
        }
        if (group != std::string::npos) throw Error("'(' without ')xN' on the same line");

        Section& s = score.sections[section];
        Line* line = nullptr;
        // A section keeps one Line per voice, so a long part can be spread over several lines of
        // text: the first starts it, later ones append. Voices not mentioned after 'like' keep
        // their copied line.
        for (auto& l : s.lines)
            if (l.voice == v) line = &l;
        if (line == nullptr) line = &s.lines.emplace_back(Line{v, {}});
        if (!written[v]) line->tokens.clear();  // replaces what 'like' copied
        written[v] = true;
        line->tokens.insert(line->tokens.end(), tokens.begin(), tokens.end());
    }

    // Settings are checked after each directive, so an error points at the line that broke the
    // range. The defaults in Score pass these checks themselves.
    void directive(const std::vector<std::string>& w) {
        const std::string& key = w[0];
        auto arg = [&](std::size_t i) -> const std::string& {
            if (i >= w.size()) throw Error("'" + key + "' needs a value");
            return w[i];
        };
        // Tested before the keywords, so a voice that shares its name with a directive still
        // works: "loop:" is a voice line.
        if (!w[0].empty() && w[0].back() == ':') return voice_line(w);
        if (key == "title") {
            score.title.clear();
            for (std::size_t i = 1; i < w.size(); ++i) score.title += (i > 1 ? " " : "") + w[i];
        } else if (key == "tempo")
            score.tempo = to_number(arg(1));
        else if (key == "steps")
            score.steps = to_int(arg(1));
        else if (key == "loudness")
            score.loudness = to_number(arg(1));
        else if (key == "seed")
            score.seed = static_cast<std::uint32_t>(to_int(arg(1)));
        else if (key == "length")
            score.length = to_number(arg(1));
        else if (key == "echo") {
            score.echo_beats = to_number(arg(1));
            score.echo_feedback = to_number(arg(2));
        } else if (key == "voice") {
            if (voice_index.count(arg(1))) throw Error("voice '" + w[1] + "' is defined twice");
            Voice v = voice_defaults(arg(1), to_wave(arg(2)));
            for (std::size_t i = 3; i < w.size(); ++i) {
                // Splits at the first '='; anything after it belongs to the value.
                const auto eq = w[i].find('=');
                if (eq == std::string::npos) throw Error("expected key=value, got '" + w[i] + "'");
                set_voice_field(v, w[i].substr(0, eq), w[i].substr(eq + 1));
            }
            voice_index[v.name] = static_cast<int>(score.voices.size());
            score.voices.push_back(v);
        } else if (key == "section") {
            if (section_index.count(arg(1))) throw Error("section '" + w[1] + "' is defined twice");
            Section s{arg(1), {}, 0};
            // Copies the lines as they stand now. The new section is not registered until below,
            // so it cannot be like itself.
            if (w.size() == 4 && w[2] == "like")
                s.lines = score.sections[find_section(w[3])].lines;
            else if (w.size() != 2)
                throw Error("expected 'section NAME' or 'section NAME like OTHER'");
            section = static_cast<int>(score.sections.size());
            section_index[s.name] = section;
            score.sections.push_back(s);
            written.assign(score.voices.size(), false);
        } else if (key == "once")
            score.once = section_list(w);
        else if (key == "intro")
            score.intro = section_list(w);
        else if (key == "loop")
            score.loop = section_list(w);
        else
            throw Error("unknown directive '" + key + "'");
        if (score.tempo <= 0 || score.steps <= 0 || TICKS_PER_BEAT % score.steps != 0 || score.echo_beats <= 0 ||
            score.echo_feedback < 0 || score.echo_feedback >= 0.95 || score.length < 0 || score.loudness >= 0)
            throw Error("'" + key + "' is out of range");
    }

    // Sets each section's length to its longest line and checks that the others repeat a whole
    // number of times: beside a line of 96 ticks, 48 fits twice, but 36 leaves 24 over and is
    // refused. A line without tokens is caught before the modulo could divide by zero.
    void finish() {
        for (auto& s : score.sections) {
            if (s.lines.empty()) throw Error("section '" + s.name + "' has no lines");
            for (const auto& l : s.lines) s.ticks = std::max(s.ticks, l.ticks());
            for (const auto& l : s.lines)
                if (l.ticks() == 0 || s.ticks % l.ticks() != 0)
                    throw Error("in section '" + s.name + "', the line of '" + score.voices[l.voice].name +
                                "' does not divide the section's length evenly");
        }
        // The two are equal when both are missing or both are given, and either case is an error.
        if (score.once.empty() == score.loop.empty()) throw Error("a score needs exactly one of 'once' and 'loop'");
        if (!score.intro.empty() && score.loop.empty()) throw Error("'intro' needs a 'loop'");
    }
};

}  // namespace

long Line::ticks() const {
    long total = 0;
    for (const auto& t : tokens) total += t.ticks;
    return total;
}

// Reads a letter A to G, an optional '#' or 'b', and one octave digit 0 to 8. "F#4" is semitone 5
// + 1 = 6, so midi is 12 * 5 + 6 = 66, three below A4, about 370 Hz. "Cb4" becomes 59, the same as
// B3.
double note_frequency(const std::string& name) {
    static const int letters[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw Error("bad note '" + name + "'");
    int semitone = letters[name[0] - 'A'];
    std::size_t i = 1;
    if (name[i] == '#') {
        ++semitone;
        ++i;
    } else if (name[i] == 'b') {
        --semitone;
        ++i;
    }
    // The length test comes first: for "C#" it fails before the missing digit is looked at. It
    // also refuses anything after the digit.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') throw Error("bad note '" + name + "'");
    const int midi = 12 * (name[i] - '0' + 1) + semitone;
    return 440.0 * std::exp2((midi - 69) / 12.0);
}

Score parse_score(const std::string& text, const std::string& file_name) {
    Parser p;
    std::istringstream in(text);
    // The line being read, counting blank and comment lines too. It returns to 0 before finish,
    // whose errors concern the whole score and so carry the file name alone.
    int number = 0;
    try {
        for (std::string line; std::getline(in, line);) {
            ++number;
            // A comment starts at a '#' that begins a word, so sharps like F#4 stay notes.
            for (std::size_t i = 0; i < line.size(); ++i)
                if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
                    line.erase(i);
                    break;
                }
            const auto words = split_words(line);
            if (!words.empty()) p.directive(words);
        }
        number = 0;
        p.finish();
    } catch (const Error& e) {
        throw std::runtime_error(file_name + ":" + (number ? std::to_string(number) + ":" : "") + " " + e.what());
    }
    return p.score;
}

}  // namespace synth
