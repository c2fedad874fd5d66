/*
 * Reads replay text into instructions, writes instructions back as text, and records a run while
 * it is played. read_script checks the text as a whole first, then takes it line by line, and
 * refuses it with a numbered message or returns a script, with a warning if the recording stops
 * early. The Recorder gathers equal frames into a span and formats it with write_script, so the
 * reader and the recorder share one grammar, one key table and one set of marker prefixes. Its
 * public calls lock one mutex around the shared span, counters and output; open() must come first,
 * and finish() ends the recording for good.
 */
#include "platform/common/replay_script.h"

#include "platform/posix/posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace replay {

namespace {

namespace fs = std::filesystem;

struct KeyName {
    std::string_view name;
    platform::Key key;
};
// Searched both ways: read_script goes from name to key, write_script from key to name. A key
// without an entry here would be written as no line at all, and the press would be lost from the
// recording.
constexpr KeyName KEY_NAMES[] = {
    {"space", platform::Key::space},   {"up", platform::Key::up},       {"down", platform::Key::down},
    {"left", platform::Key::left},     {"right", platform::Key::right}, {"enter", platform::Key::enter},
    {"escape", platform::Key::escape}, {"other", platform::Key::other},
};

// read_script finds these markers by exact prefix, so changing one makes older recordings read as
// plain scripts or lose their end line. is_own_recording reads this prefix into a 64-byte buffer,
// which it must fit.
constexpr std::string_view HEADER_PREFIX = "# Four Figures replay, format ";
constexpr std::string_view END_PREFIX = "# end of replay: ";
constexpr std::string_view LEVEL_PREFIX = "# level: ";

// Splits at blanks, tabs and '+', and runs of them give no empty words: "12 up + right" and "12
// up+right" both give "12", "up", "right".
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : line) {
        if (ch == ' ' || ch == '\t' || ch == '+') {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has unspecified contents, so it is emptied before the next word
            // is gathered.
            word.clear();
        } else {
            word += ch;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

bool all_digits(std::string_view word) {
    return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole number of at most LONGEST_SPAN; nothing for anything else, a larger number included.
std::optional<long> frame_count_of(std::string_view word) {
    if (!all_digits(word)) return std::nullopt;
    // Leading zeros are passed over before the digits are counted, so "0000000000012" is 12. For
    // "000" the search finds nothing, min turns that into the word's length, and the empty rest
    // gives 0.
    const std::size_t first = std::min(word.find_first_not_of('0'), word.size());
    // Refusing more than nine digits here keeps the sum below from overflowing, even where long
    // has 32 bits.
    if (word.size() - first > 9) return std::nullopt;
    long value = 0;
    for (char ch : word.substr(first)) value = value * 10 + (ch - '0');
    if (value > LONGEST_SPAN) return std::nullopt;
    return value;
}

// The whole number that opens `text` ("12 frames" gives 12).
std::optional<long> leading_number(std::string_view text) {
    // When the text is digits to its end, npos makes substr take it whole; when it opens with
    // something else, the empty piece is refused by frame_count_of.
    const std::size_t end = text.find_first_not_of("0123456789");
    return frame_count_of(text.substr(0, end));
}

// Strips the end of the line but not its start, so an indented marker line is read as an ordinary
// comment.
std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

}  // namespace

// Presses and clicks fall between frames and add nothing: "40 right", "press space", "12 up" make
// 52.
long Script::frame_count() const {
    long total = 0;
    for (const Instruction& step : instructions)
        if (step.kind == Instruction::Kind::hold) total += step.frames;
    return total;
}

std::string recording_header() {
    return std::string(HEADER_PREFIX) + std::to_string(FORMAT_VERSION);
}
std::string level_digest(std::string_view map_bytes, std::string_view enemy_bytes) {
    // The zero byte marks where the map stops, so "ab" with "c" and "a" with "bc" are hashed as
    // different bytes. Its length is given explicitly because a view made from the bare literal
    // would be empty. The cast to unsigned char keeps bytes above 0x7F from being sign-extended,
    // which would make the digest depend on the platform's char.
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over both files, a zero byte between
    for (std::string_view part : {map_bytes, std::string_view("\0", 1), enemy_bytes})
        for (const char ch : part) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    // Sixteen hex digits, padded with zeros, and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string recording_end(long frames) {
    return std::string(END_PREFIX) + std::to_string(frames) + " frames";
}

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A word of the file as a message shows it: what cannot be seen is named, "<U+FEFF>", "<0x09>".
std::string shown(std::string_view word) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (word.substr(i).starts_with(BYTE_ORDER_MARK)) {
            out += "<U+FEFF>";
            // One less than the mark's length, as the loop's own step adds the last byte.
            i += BYTE_ORDER_MARK.size() - 1;
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<0x%02X>", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

ReadResult read_script(std::string_view text) {
    if (text.starts_with(BYTE_ORDER_MARK))
        return {std::nullopt,
                "line 1: the file begins with a byte order mark (U+FEFF), which a replay does not have: save it "
                "without one",
                {}};
    // Looked for in the whole text before any parsing, so a binary file gets this message and not
    // one about a strange word in it.
    if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
        const long line = 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(zero), '\n'));
        return {std::nullopt, "line " + std::to_string(line) + ": this is not a replay: it holds binary data, not text",
                {}};
    }
    const bool recorded = text.starts_with(HEADER_PREFIX);  // the game wrote it, line by line
    std::string warning;
    // The game ends every line it writes: a last line without its line break was cut off, and
    // whatever it holds is not what was played. An end line whole but for its break still counts.
    if (recorded && !text.empty() && text.back() != '\n') {
        // With no line break at all, npos + 1 wraps to 0 and the whole text counts as the last
        // line.
        const std::size_t last = text.rfind('\n') + 1;
        const std::string_view cut = trimmed(text.substr(last));
        if (!(cut.starts_with(END_PREFIX) && cut.ends_with(" frames") &&
              leading_number(cut.substr(END_PREFIX.size())))) {
            const long line = 1 + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
            warning = "line " + std::to_string(line) + ": the recording is cut short: its last line is cut off";
            // The cut line is dropped, not parsed, because a fragment can still be valid: "40
            // right" cut after its first character would read as 4 frames with nothing held.
            text = text.substr(0, last);
        }
    }
    Script script;
    int line_number = 0;
    std::optional<long> end_frames;  // the frame count of its end line
    int end_line = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A last line without its break puts start past the size, which ends the loop; a final
        // break adds no empty line to the count.
        start = end + 1;
        ++line_number;
        const auto fail = [&](const std::string& what) {
            return ReadResult{std::nullopt, "line " + std::to_string(line_number) + ": " + what, {}};
        };
        const std::string_view whole = trimmed(line);
        if (line_number == 1 && recorded) {
            const std::optional<long> version = frame_count_of(whole.substr(HEADER_PREFIX.size()));
            // An empty optional is unequal to every number, so "format 2" and "format x" are both
            // refused here.
            if (version != FORMAT_VERSION)
                return fail("recorded in replay format '" + std::string(whole.substr(HEADER_PREFIX.size())) +
                            "' by another version of the game; this one plays format " +
                            std::to_string(FORMAT_VERSION));
        } else if (whole.starts_with(LEVEL_PREFIX) && script.instructions.empty()) {
            // Counts only ahead of the first instruction; further down the same text is just a
            // comment. Of several such lines the last one stands.
            script.level = std::string(whole.substr(LEVEL_PREFIX.size()));
        } else if (whole.starts_with(END_PREFIX)) {
            end_frames = leading_number(whole.substr(END_PREFIX.size()));
            if (!end_frames) return fail("the end line does not say how many frames the replay has");
            end_line = line_number;
        }
        // Marker lines start with '#' and become empty here, which is why they are examined above,
        // before the comment is cut away.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        // Tested after empty lines have been skipped, so comments and blank lines may still follow
        // the end line.
        if (end_frames) return fail("an instruction after the end line");
        Instruction step;
        step.line = line_number;
        if (words[0] == "press") {
            if (words.size() != 2) return fail("'press' takes one key name");
            const KeyName* found = nullptr;
            for (const KeyName& name : KEY_NAMES)
                if (name.name == words[1]) found = &name;
            if (!found) return fail("unknown key '" + shown(words[1]) + "'");
            step.kind = Instruction::Kind::press;
            step.key = found->key;
        } else if (words[0] == "click") {
            if (words.size() != 1) return fail("'click' takes nothing after it");
            step.kind = Instruction::Kind::click;
        } else {
            const std::optional<long> frames = frame_count_of(words[0]);
            // Tells a number that is too large from a word that is no number: "1000000000" gets
            // this message, "-5" the next one.
            if (!frames && all_digits(words[0]))
                return fail(words[0] + " frames is more than a line may hold, " + std::to_string(LONGEST_SPAN));
            if (!frames) return fail("expected a frame count, 'press' or 'click', found '" + shown(words[0]) + "'");
            step.kind = Instruction::Kind::hold;
            step.frames = *frames;
            // The keys add up, so "12 up+right" holds both, and a bare "12" holds nothing, as "12
            // -" does. "down" can be pressed but not held.
            for (std::size_t i = 1; i < words.size(); ++i) {
                const std::string& key = words[i];
                if (key == "up")
                    step.held.up = true;
                else if (key == "left")
                    step.held.left = true;
                else if (key == "right")
                    step.held.right = true;
                else if (key != "-" && key != "none")
                    return fail("unknown held key '" + shown(key) + "'");
            }
        }
        script.instructions.push_back(step);
    }
    // A last line that was cut off already explains the missing end line, so that first warning is
    // kept.
    if (recorded && !end_frames && warning.empty())
        warning = "line " + std::to_string(line_number) + ": the recording is cut short: its end line is missing";
    // Checked for any text with an end line, its header or not. A wrong count means lines were
    // lost or changed in the middle, so nothing is played, unlike a recording that merely stops
    // early.
    if (end_frames && *end_frames != script.frame_count())
        return {std::nullopt,
                "line " + std::to_string(end_line) + ": the recording is damaged: its end line counts " +
                    std::to_string(*end_frames) + " frames, the file holds " + std::to_string(script.frame_count()),
                {}};
    return {std::move(script), {}, std::move(warning)};
}

ReadResult read_script_file(const fs::path& path) {
    std::string bytes, reason;
    if (!platform::posix::read_file(path.string(), LARGEST_SCRIPT, bytes, reason))
        return {std::nullopt, "cannot read " + path.string() + ": " + reason};
    ReadResult result = read_script(bytes);
    if (!result.script) result.error = path.filename().string() + " " + result.error;
    return result;
}

// Writes neither level nor header nor end line. Reading the result back gives the same steps, but
// Instruction's equality includes the line number, which changes if the source had comments or
// blank lines.
std::string write_script(const Script& script) {
    std::string out;
    for (const Instruction& step : script.instructions) {
        switch (step.kind) {
            case Instruction::Kind::press:
                for (const KeyName& name : KEY_NAMES)
                    if (name.key == step.key) out += "press " + std::string(name.name) + "\n";
                break;
            case Instruction::Kind::click: out += "click\n"; break;
            case Instruction::Kind::hold: {
                std::string keys;
                for (auto [held, name] :
                     {std::pair{step.held.up, "up"}, {step.held.left, "left"}, {step.held.right, "right"}})
                    if (held) {
                        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "+" + string.
                        if (!keys.empty()) keys += '+';
                        keys += name;
                    }
                // Keys come out in the fixed order up, left, right: "12 up+right", or "30 -" when
                // none is held.
                out += std::to_string(step.frames) + " " + (keys.empty() ? "-" : keys) + "\n";
                break;
            }
        }
    }
    return out;
}

// A press is filed under the number of frames laid out so far: "40 right", "press space", "12 up"
// give 52 held entries and a press at index 40, delivered before the 41st frame.
Timeline lay_out(const Script& script) {
    Timeline timeline;
    for (const Instruction& step : script.instructions) {
        if (step.kind == Instruction::Kind::hold)
            timeline.held.insert(timeline.held.end(), static_cast<std::size_t>(step.frames), step.held);
        else
            timeline.presses.emplace_back(static_cast<long>(timeline.held.size()), step);
    }
    return timeline;
}

namespace {

// Whether an existing regular file may be written over: it is empty, or a recording of the game.
// Opened without waiting, in case it turned into a pipe meanwhile.
bool is_own_recording(const fs::path& path, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    char start[64];
    const ssize_t got = ::read(fd, start, HEADER_PREFIX.size());
    // Saved at once, because close may overwrite errno.
    const int read_error = errno;
    ::close(fd);
    if (got < 0) {
        reason = std::strerror(read_error);
        return false;
    }
    // A file shorter than the prefix compares unequal and is refused, unless it is empty. The
    // format number after the prefix is not looked at.
    if (got == 0 || std::string_view(start, static_cast<std::size_t>(got)) == HEADER_PREFIX) return true;
    reason = "it is not a recording, and the game writes over nothing but its own recordings";
    return false;
}

}  // namespace

bool Recorder::open(const fs::path& path, std::string& error, const std::vector<std::string>& keep) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) {
        error = "the game is ending";
        return false;
    }
    if (path == STANDARD_OUTPUT) {
        // A stream taken as it comes: its lines go out in order with the game's own lines, and
        // there is nothing to rename at the end.
        if (!out_.open_standard_output(error)) return false;
    } else {
        struct stat info {};
        // A path that is empty, missing or not a regular file skips these checks and is left to
        // out_.open to judge.
        if (!path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            if (!is_own_recording(path, error)) return false;
            const std::string name = path.filename().string();
            if (info.st_size == 0 && (name == "enemy.txt" || name == "textova_mapa.txt")) {
                error = "it is named as a level's file, and the game writes over nothing but its own recordings";
                return false;
            }
        }
        if (!out_.open(path.string(), error, keep, true)) return false;
    }
    // Both flags are set before the header goes out, since write() does nothing while open_ is
    // false; they are taken back below if the header fails.
    open_ = true;
    began_ = true;
    write(recording_header() + "\n", 0);
    if (failed_) {
        out_.finish(error);
        out_.abandon();
        open_ = began_ = false;
        return false;
    }
    return true;
}

void Recorder::level(const std::string& digest) {
    const std::lock_guard<std::mutex> lock(mutex_);
    write(std::string(LEVEL_PREFIX) + digest + "\n", 0);
}

Recorder::~Recorder() {
    abandon();
}

// With open_ false, later presses, clicks and spans are dropped by write(), though frame() goes on
// counting.
void Recorder::abandon() {
    const std::lock_guard<std::mutex> lock(mutex_);
    out_.abandon();
    open_ = false;
}

bool Recorder::is_open() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

bool Recorder::began() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return began_;
}

long Recorder::frames() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

long Recorder::frames_kept() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The span still being gathered counts as kept because a later flush will write it; after a
    // failure it cannot be. With 40 frames written and 12 in the span this gives 52, or 40 once
    // failed_ is set.
    return frames_written_ + (failed_ ? 0 : span_frames_);
}

// The caller holds mutex_, which is not recursive. on_write_failure therefore runs under the lock
// and must not call back into the methods that take it, such as frames().
void Recorder::write(const std::string& line, long frames) {
    if (!open_ || failed_) return;
    if (!out_.write(line)) {
        // Set before the callback and not cleared here, so later lines are turned away at the top
        // and the callback runs once.
        failed_ = true;
        // Whole lines only: the file stays a recording of the frames before.
        if (!out_.is_stream()) out_.cut_to(whole_bytes_);
        if (on_write_failure) on_write_failure(out_.failure());
        return;
    }
    // Advanced only after a successful write, so it marks the end of the last whole line, the
    // point a failed write is cut back to.
    whole_bytes_ += line.size();
    frames_written_ += frames;
}

// Writes the gathered frames as one hold line. The span is emptied even if the write fails, so its
// frames are not tried again; they then show up as the gap between frames_ and frames_written_.
void Recorder::flush_span() {
    if (span_frames_ == 0) return;
    Instruction step;
    step.frames = span_frames_;
    step.held = span_held_;
    write(write_script({{step}}), span_frames_);
    span_frames_ = 0;
}

void Recorder::press(platform::Key key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The frames before the press must reach the file first, or it would be replayed too early.
    // This splits a span even when the held keys stay the same.
    flush_span();
    Instruction step;
    step.kind = Instruction::Kind::press;
    step.key = key;
    write(write_script({{step}}), 0);
}

void Recorder::click() {
    const std::lock_guard<std::mutex> lock(mutex_);
    flush_span();
    write("click\n", 0);
}

void Recorder::frame(Held held) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Spans stay within the reader's longest frame count.
    if (span_frames_ > 0 && (held != span_held_ || span_frames_ >= LONGEST_SPAN)) flush_span();
    // Frames with right, right, up: the third call writes "2 right" and begins a span of one frame
    // with up.
    span_held_ = held;
    ++span_frames_;
    ++frames_;
}

bool Recorder::finish(std::string& error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set even if nothing is open, so that a later open() is refused. A second finish() finds
    // open_ false and returns true at once.
    ended_ = true;
    if (!open_) return true;
    flush_span();
    // After a failed write the file ends where the failure left it, and plays as cut short.
    if (!failed_) write(recording_end(frames_written_) + "\n", 0);
    // Cleared only after the end line, which write() would otherwise drop.
    open_ = false;
    const std::string cut = "it holds the first " + std::to_string(frames_written_) + " of " +
                            std::to_string(frames_) + " frames, without its end line";
    std::string reason;
    // Taken after the last span and the end line, so a failure in either of them counts too.
    const bool was_whole = !failed_;
    if (!out_.finish(reason)) {
        if (out_.is_stream()) {
            // What the reader took is not known here, only that its end line is not among it.
            error = reason + "; what it took of the recording lacks its end line";
            return false;
        }
        // A regular file whose last write failed was cut back to its whole lines already.
        if (was_whole) {
            error = reason + "; the frames so far are in " + out_.temporary();
            return false;
        }
    }
    // Reached also by a regular file that was cut back after a failed write: its whole lines still
    // get the recording's name, and the caller is told below what is missing, for instance the
    // first 40 of 52 frames.
    if (!out_.commit(reason)) {
        error = reason + "; the recording is in " + out_.temporary();
        return false;
    }
    if (!was_whole) {
        error = cut;
        return false;
    }
    return true;
}

}  // namespace replay
