#pragma once
// PNG pictures written a band of rows at a time, so that a picture never has to be whole in
// memory, and every failed write is seen.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace level_tool {

class PngOut {
public:
    // `sink` takes the encoded bytes in order; false stops the picture.
    using Sink = std::function<bool(std::string_view bytes)>;
    PngOut(int width, int height, Sink sink);
    ~PngOut();
    PngOut(const PngOut&) = delete;
    PngOut& operator=(const PngOut&) = delete;

    // `rows` rows of RGBA pixels (the alpha is dropped: the pictures are opaque), `pitch` bytes apart.
    bool write_rows(const std::uint8_t* pixels, int rows, int pitch);
    // After the last row; false when any write or the encoder failed.
    bool finish();
    const std::string& error() const { return error_; }

    struct State;  // libpng's, reached from its callbacks

private:
    std::unique_ptr<State> state_;
    std::string error_;
};

// A whole small picture (RGBA rows, `width` * 4 bytes each) as PNG bytes.
bool encode_png(const std::uint8_t* pixels, int width, int height, std::string& bytes, std::string& error);

}  // namespace level_tool
