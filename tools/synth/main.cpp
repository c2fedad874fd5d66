// ff-synth: renders the game's text scores into Ogg Vorbis files, and measures them.
//
//   ff-synth SCORE OUT.ogg    render a score (format: README.md beside this file)
//   ff-synth --analyse FILE   decode a file and print its measurements, one per line:
//       seconds, samples, rate, channels, peak_db, rms_db (dBFS over all channels),
//       loop_start, loop_length (from LOOPSTART/LOOPLENGTH, else the whole file),
//       tagged (1 when the loop tags are present), start_level, end_level (largest
//       absolute first and last sample), seam_step (the jump from the last sample to
//       the loop start) and seam_neighbours (RMS of the 126 jumps around the seam, as
//       the loop plays them).
//
// A score is a small text file: tempo, voices (oscillator, envelope, filter, echo),
// sections of per-voice step lines, and the order the sections play in:
//
//   tempo 140
//   voice lead square duty=0.25 adsr=0.005:0.1:0.6:0.08 gain=0.3
//   voice kick kick
//   section A
//     lead/2: C5 _ E5 _ G5 _ C6 _      # eighth notes; '_' holds, '.' rests
//     kick:   x . . . x . . . x . . . x . . .
//   loop A
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "render.h"
#include "score.h"
#include "vorbis_io.h"

namespace {

double db(double x) {
    return x > 0 ? 20.0 * std::log10(x) : -200.0;
}

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int render(const std::string& score_path, const std::string& out_path) {
    std::ifstream in(score_path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + score_path);
    std::stringstream text;
    text << in.rdbuf();
    const synth::Score score = synth::parse_score(text.str(), score_path);
    synth::Audio audio;
    try {
        audio = synth::render(score);
    } catch (const std::exception& e) {
        throw std::runtime_error(score_path + ": " + e.what());
    }

    synth::Tags tags;
    if (!score.title.empty()) tags.emplace_back("TITLE", score.title);
    if (audio.loop_start >= 0) {
        tags.emplace_back("LOOPSTART", std::to_string(audio.loop_start));
        tags.emplace_back("LOOPLENGTH", std::to_string(audio.loop_length));
    }
    synth::write_ogg(out_path, audio.left, audio.right, synth::RATE, tags);
    std::printf("%s: %.3f s, peak %.1f dBFS, rms %.1f dBFS\n", base_name(out_path).c_str(),
                static_cast<double>(audio.left.size()) / synth::RATE, audio.peak_db, audio.rms_db);
    return 0;
}

int analyse(const std::string& path) {
    const synth::Decoded d = synth::read_ogg(path);
    const auto& chans = d.channels;
    const long n = chans.empty() ? 0 : static_cast<long>(chans[0].size());
    if (n < 2) throw std::runtime_error(path + " holds no sound");

    long loop_start = 0, loop_length = n;
    int tagged = 0;
    for (const auto& [key, value] : d.tags) {
        if (key == "LOOPSTART") {
            loop_start = std::stol(value);
            ++tagged;
        }
        if (key == "LOOPLENGTH") {
            loop_length = std::stol(value);
            ++tagged;
        }
    }
    if (loop_start < 0 || loop_start >= n) throw std::runtime_error("LOOPSTART lies outside the file");

    constexpr long NEIGHBOURS = 64;
    double peak = 0.0, sum = 0.0, start = 0.0, end = 0.0, seam = 0.0, near = 0.0;
    long near_count = 0;
    for (const auto& c : chans) {
        for (long i = 0; i < n; ++i) {
            peak = std::max(peak, static_cast<double>(std::abs(c[i])));
            sum += static_cast<double>(c[i]) * c[i];
        }
        start = std::max(start, static_cast<double>(std::abs(c[0])));
        end = std::max(end, static_cast<double>(std::abs(c[n - 1])));
        seam = std::max(seam, static_cast<double>(std::abs(c[loop_start] - c[n - 1])));
        // The steps just before and after the seam, as the loop plays them.
        for (long k = 1; k < NEIGHBOURS && n - 1 - k >= loop_start && loop_start + k < n; ++k) {
            for (const double step : {static_cast<double>(c[n - k] - c[n - 1 - k]),
                                      static_cast<double>(c[loop_start + k] - c[loop_start + k - 1])}) {
                near += step * step;
                ++near_count;
            }
        }
    }
    std::printf("seconds %.4f\nsamples %ld\nrate %d\nchannels %zu\n", static_cast<double>(n) / d.rate, n, d.rate,
                chans.size());
    std::printf("peak_db %.2f\nrms_db %.2f\n", db(peak), db(std::sqrt(sum / static_cast<double>(n * chans.size()))));
    std::printf("loop_start %ld\nloop_length %ld\ntagged %d\n", loop_start, loop_length, tagged == 2 ? 1 : 0);
    std::printf("start_level %.6f\nend_level %.6f\nseam_step %.6f\nseam_neighbours %.6f\n", start, end, seam,
                near_count > 0 ? std::sqrt(near / static_cast<double>(near_count)) : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == "--analyse") return analyse(argv[2]);
        if (argc == 3 && argv[1][0] != '-') return render(argv[1], argv[2]);
        std::fprintf(stderr, "usage: ff-synth SCORE OUT.ogg\n       ff-synth --analyse FILE.ogg\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ff-synth: %s\n", e.what());
        return 1;
    }
}
