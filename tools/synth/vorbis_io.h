// Ogg Vorbis in and out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace synth {

using Tags = std::vector<std::pair<std::string, std::string>>;

// Encodes a stereo pair of float channels; a fixed stream serial number makes the
// same samples give the same bytes. Writes beside the target and renames into place.
void write_ogg(const std::string& path, const std::vector<float>& left, const std::vector<float>& right, int rate,
               const Tags& tags);

struct Decoded {
    int rate = 0;
    std::vector<std::vector<float>> channels;
    Tags tags;
};

Decoded read_ogg(const std::string& path);

}  // namespace synth
