#pragma once
// Rows of pixels written into the window surface, shared by the frame's own copies and the block
// composer.

#include <SDL.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::sdl {

// A short run of pixels within the cache; the compiler's own inline copy of an unknown length
// (rep movs) starts too slowly for pieces of a block's width.
inline void copy_pixels(Uint32* to, const Uint32* from, int count) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
#endif
    for (; i < count; ++i) to[i] = from[i];
}

// Writes a row of the window surface from `from` (a row of the frame assembled in the cache).
// Whole cache lines go with streaming stores, as SDL's own fill does: they are not read in
// first, which would double the memory traffic of a surface the X server has just read.
inline void write_row(Uint32* to, const Uint32* from, int count) {
    int i = 0;
#if defined(__SSE2__)
    for (; i < count && (reinterpret_cast<std::uintptr_t>(to + i) & 63) != 0; ++i) to[i] = from[i];
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 12));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 4), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 8), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 12), d);
    }
#endif
    if (i < count) std::memcpy(to + i, from + i, static_cast<std::size_t>(count - i) * sizeof(Uint32));
}

// After rows written by write_row: the streamed stores are in memory before anything else
// touches the surface (the X server reads it next).
inline void rows_written() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace platform::sdl
