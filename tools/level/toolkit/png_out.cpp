/*
 * Encodes RGBA pixels to PNG with libpng, either streamed through a sink or whole in memory. The
 * constructor writes the header, write_rows passes the rows on and finish closes the picture, in
 * that order. libpng reports errors by jumping: on_error stores the message and jumps to the
 * setjmp of the method in progress, which copies it to error_; from then on the methods return
 * false at once.
 */
#include "png_out.h"

#include <png.h>

#include <csetjmp>

namespace level_tool {

struct PngOut::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Sink sink;
    bool sink_failed = false;
    std::string encoder_error;
    bool started = false;
};

namespace {

// A sink that has returned false is not called again. png_error does not return, so the method in
// progress ends here.
void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngOut::State*>(png_get_io_ptr(png));
    if (!state->sink_failed && !state->sink(std::string_view(reinterpret_cast<const char*>(data), length)))
        state->sink_failed = true;
    if (state->sink_failed) png_error(png, "the write failed");
}
void on_flush(png_structp) {}
void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngOut::State*>(png_get_error_ptr(png));
    state->encoder_error = message;
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

}  // namespace

PngOut::PngOut(int width, int height, Sink sink) : state_(new State) {
    state_->sink = std::move(sink);
    state_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state_.get(), on_error, on_warning);
    if (state_->png) state_->info = png_create_info_struct(state_->png);
    if (!state_->png || !state_->info) {
        error_ = "the PNG encoder could not start";
        return;
    }
    png_set_write_fn(state_->png, state_.get(), on_write, on_flush);
    // A jump may only go to a function that is still running, so write_rows and finish each set
    // this target again for themselves.
    if (setjmp(png_jmpbuf(state_->png))) {
        error_ = state_->encoder_error;
        return;
    }
    // libpng refuses pictures over a million pixels wide by default; PNG itself allows 2^31 - 1.
    png_set_user_limits(state_->png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_IHDR(state_->png, state_->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state_->png, state_->info);
    // Has to follow png_write_info: the header says RGB, and from here on libpng drops the fourth
    // byte of each pixel handed to it.
    png_set_filler(state_->png, 0, PNG_FILLER_AFTER);  // RGBA in, RGB out
    state_->started = true;
}

PngOut::~PngOut() {
    if (state_->png) png_destroy_write_struct(&state_->png, &state_->info);
}

bool PngOut::write_rows(const std::uint8_t* pixels, int rows, int pitch) {
    if (!error_.empty() || !state_->started) return false;
    if (setjmp(png_jmpbuf(state_->png))) {
        error_ = state_->encoder_error;
        return false;
    }
    // The offset is worked out in ptrdiff_t, so row times pitch does not overflow an int in a
    // large band.
    for (int r = 0; r < rows; ++r)
        png_write_row(state_->png, const_cast<png_bytep>(pixels + static_cast<std::ptrdiff_t>(r) * pitch));
    return true;
}

bool PngOut::finish() {
    if (!error_.empty() || !state_->started) return false;
    if (setjmp(png_jmpbuf(state_->png))) {
        error_ = state_->encoder_error;
        return false;
    }
    png_write_end(state_->png, state_->info);
    return true;
}

bool encode_png(const std::uint8_t* pixels, int width, int height, std::string& bytes, std::string& error) {
    bytes.clear();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // This first call, with a null buffer, only gives the size needed; the second fills the buffer
    // and sets size to the bytes used. The row stride of 0 means rows packed without gaps.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr)) {
        error = image.message;
        return false;
    }
    bytes.resize(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr)) {
        error = image.message;
        return false;
    }
    bytes.resize(size);
    return true;
}

}  // namespace level_tool
