#pragma once
// The SDL platform's state, shared by the files of this folder only, in rooms by concern (see
// Platform below). Every SDL resource is owned by a unique_ptr with its own deleter; the
// destructor shuts the libraries down in order.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/common/frame_costs.h"
#include "platform/common/limiter.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"

namespace platform::sdl {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* resource) const {
        if (resource) Free(resource);
    }
};

using WindowPtr = std::unique_ptr<SDL_Window, Deleter<SDL_Window, SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, Deleter<SDL_Renderer, SDL_DestroyRenderer>>;
using SurfacePtr = std::unique_ptr<SDL_Surface, Deleter<SDL_Surface, SDL_FreeSurface>>;

// A picture's baked pixels (see baked_path) as an open file, a texture filled from it; or, under
// the software renderer, opaque ones read row by row straight into the window surface where they
// are drawn, with no texture; a texture of a screen-wide picture would cost its whole size in fresh memory before
// the first picture could be shown. The file stays open, so a new build replacing it changes
// nothing here.
struct BakedRows {
    std::string path;  // the picture's, for the one line said when the rows cannot be read
    posix::OpenFile file;
    int width = 0;
    int height = 0;
    Uint32 format = 0;
    std::uint32_t pitch = 0;
    mutable bool failed = false;  // a read failed once (the file cut short since): drawn as nothing
};

// Pictures given up while the frame being made may still copy them: a frame keeps its draws in a
// list until it is shown, so a picture the game lets go of is destroyed only after that (or
// before its renderer goes).
class PictureBin {
public:
    PictureBin() = default;
    PictureBin(const PictureBin&) = delete;
    PictureBin& operator=(const PictureBin&) = delete;
    ~PictureBin() { empty(); }
    void retire(SDL_Texture* texture) { textures_.push_back(texture); }
    void retire(SDL_Surface* surface) { surfaces_.push_back(surface); }
    void retire(BakedRows* rows) { rows_.emplace_back(rows); }
    void empty() {
        for (SDL_Texture* texture : textures_) SDL_DestroyTexture(texture);
        for (SDL_Surface* surface : surfaces_) SDL_FreeSurface(surface);
        textures_.clear();
        surfaces_.clear();
        rows_.clear();
    }

private:
    std::vector<SDL_Texture*> textures_;
    std::vector<SDL_Surface*> surfaces_;
    std::vector<std::unique_ptr<BakedRows>> rows_;
};

// Frees into its bin; a pointer made without one frees at once.
template <typename T, void (*Free)(T*)>
struct BinDeleter {
    PictureBin* bin = nullptr;
    void operator()(T* resource) const {
        if (!resource) return;
        if (bin)
            bin->retire(resource);
        else
            Free(resource);
    }
};
// Every texture the frame may copy, and the pixels kept beside it, go through the bin.
using TexturePtr = std::unique_ptr<SDL_Texture, BinDeleter<SDL_Texture, SDL_DestroyTexture>>;
using KeptSurfacePtr = std::unique_ptr<SDL_Surface, BinDeleter<SDL_Surface, SDL_FreeSurface>>;
inline void delete_baked_rows(BakedRows* rows) {
    delete rows;
}
using BakedRowsPtr = std::unique_ptr<BakedRows, BinDeleter<BakedRows, delete_baked_rows>>;
using FontPtr = std::unique_ptr<TTF_Font, Deleter<TTF_Font, TTF_CloseFont>>;

// SDL_mixer is opened when the sound system starts and SDL_image when the first picture is
// decoded, not linked: they and the codec libraries they bring cost milliseconds at exec, before
// the first picture could be shown (the title's pixels are baked by the build). Their functions
// through these tables, filled once they are open.
struct MixerLibrary {
    decltype(&Mix_OpenAudioDevice) open_audio_device = nullptr;
    decltype(&Mix_QuerySpec) query_spec = nullptr;
    decltype(&Mix_SetPostMix) set_post_mix = nullptr;
    decltype(&Mix_CloseAudio) close_audio = nullptr;
    decltype(&Mix_Quit) quit = nullptr;
    decltype(&Mix_LoadWAV_RW) load_wav_rw = nullptr;
    decltype(&Mix_FreeChunk) free_chunk = nullptr;
    decltype(&Mix_PlayChannel) play_channel = nullptr;
    decltype(&Mix_LoadMUS_RW) load_mus_rw = nullptr;
    decltype(&Mix_FreeMusic) free_music = nullptr;
    decltype(&Mix_PlayMusic) play_music = nullptr;
    decltype(&Mix_HaltMusic) halt_music = nullptr;
};
// The library, opened on first use; null with the reason when it cannot be.
const MixerLibrary* open_mixer_library(std::string& error);
// The library when it is open, else null.
const MixerLibrary* loaded_mixer_library();
// Only once open_mixer_library has succeeded.
const MixerLibrary& mixer_library();
void free_chunk(Mix_Chunk* chunk);
void free_music(Mix_Music* music);
using ChunkPtr = std::unique_ptr<Mix_Chunk, Deleter<Mix_Chunk, free_chunk>>;
using MusicPtr = std::unique_ptr<Mix_Music, Deleter<Mix_Music, free_music>>;

struct ImageLibrary {
    decltype(&IMG_Init) init = nullptr;
    decltype(&IMG_Load_RW) load_rw = nullptr;
    decltype(&IMG_Quit) quit = nullptr;
};
// The library, opened and started (PNG and JPEG) on first use, and started again after
// quit_image_library; null with the reason when it cannot be.
const ImageLibrary* open_image_library(std::string& error);
void quit_image_library();
using ControllerPtr = std::unique_ptr<SDL_GameController, Deleter<SDL_GameController, SDL_GameControllerClose>>;

// Lets string maps be searched with a string_view, so a lookup allocates nothing.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A texture's pixels kept in memory as well, for frames the platform composes itself; the
// serial is never given to other pixels.
struct KeptPixels {
    KeptSurfacePtr surface;
    std::uint64_t serial = 0;
    // Of a blended picture, the bounds of its pixels that are not wholly transparent; a negative
    // width: not known, all of it.
    SDL_Rect content{0, 0, -1, -1};
};

// A picture found by name; a null texture is one that could not be loaded and draws as nothing.
struct Picture {
    TexturePtr texture;
    int width = 0;
    int height = 0;
    KeptPixels pixels;
};

// A picture read by file path, with what the file was like when it was decoded.
// Under the software renderer a picture with opaque baked pixels has `rows` and a texture only
// once one is needed (drawn into a layer, or a window surface SDL must draw into itself).
struct PictureFile {
    BakedRowsPtr rows;
    TexturePtr texture;  // null with no rows: the file could not be decoded as it is
    int width = 0;
    int height = 0;
    std::uint64_t file_size = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t checked_in_frame = 0;
    KeptPixels pixels;
};

// Rendered text is found by font, colour and text; the view form searches without allocating.
struct TextKeyView {
    int font = 0;
    std::uint32_t color = 0;
    std::string_view text;
};
struct TextKey {
    int font = 0;
    std::uint32_t color = 0;
    std::string text;
};
struct TextKeyHash {
    using is_transparent = void;
    std::size_t operator()(const TextKeyView& key) const {
        const std::size_t h = std::hash<std::string_view>{}(key.text);
        return h ^ (static_cast<std::size_t>(key.color) * 0x9E3779B97F4A7C15ull + static_cast<std::size_t>(key.font));
    }
    std::size_t operator()(const TextKey& key) const { return (*this)(TextKeyView{key.font, key.color, key.text}); }
};
struct TextKeyEqual {
    using is_transparent = void;
    static TextKeyView view(const TextKeyView& key) { return key; }
    static TextKeyView view(const TextKey& key) { return {key.font, key.color, key.text}; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        const TextKeyView x = view(a), y = view(b);
        return x.font == y.font && x.color == y.color && x.text == y.text;
    }
};
struct RenderedText {
    TexturePtr texture;
    int width = 0;
    int height = 0;
    KeptPixels pixels;
};

// The largest file of each kind the platform reads, and the largest picture it decodes: a
// picture is refused by its header before decoding, so a small file cannot claim gigabytes.
// Seconds from a reading of SDL's performance counter until now.
inline double seconds_since(std::uint64_t ticks) {
    return static_cast<double>(SDL_GetPerformanceCounter() - ticks) / static_cast<double>(SDL_GetPerformanceFrequency());
}

inline constexpr std::size_t PICTURE_FILE_LIMIT = std::size_t{32} << 20;
inline constexpr int PICTURE_SIDE_LIMIT = 8192;
inline constexpr std::int64_t PICTURE_PIXEL_LIMIT = std::int64_t{4096} * 4096;
inline constexpr std::size_t EFFECT_FILE_LIMIT = std::size_t{16} << 20;
inline constexpr std::size_t TRACK_FILE_LIMIT = std::size_t{64} << 20;
inline constexpr std::size_t FONT_FILE_LIMIT = std::size_t{32} << 20;

// A picture file decoded, once its header promised a size within the limits; null with the
// reason when it cannot be.
SurfacePtr load_surface(const std::string& path, std::string& error);
// The same on a file's bytes, never baked pixels.
SurfacePtr decode_picture(std::string_view bytes, std::string& error);

// Baked pixels: a picture decoded at build time and written beside it as "<file>.pixels", in the
// format its texture takes, with the size and a digest of the file it was decoded from. Reading
// one costs a copy where decoding the title picture costs a tenth of a second's start-up.
// Layout (this machine's byte order): the 8 bytes "FFPIXEL2", then width, height, SDL pixel
// format and pitch (4 bytes each), the source's size and digest (8 bytes each; FNV-1a's steps
// over 8-byte words, then over the last bytes one by one), then height rows of pitch bytes.
std::string baked_path(const std::string& picture);
// The baked pixels of `picture`, whose file holds `source`, opened as rows; null when there are
// none, or they were baked from other bytes, or the file is not whole (the picture is decoded
// then).
BakedRowsPtr open_baked(const std::string& picture, std::string_view source, PictureBin* bin);
// The rows read straight into a texture of the renderer (the texture of the picture decoded,
// pixel for pixel); null when the file cannot be read.
TexturePtr texture_of_rows(const BakedRows& rows, SDL_Renderer* renderer, PictureBin* bin);
// Reads the part of the rows drawn at `target` (the picture's whole size there) that lies within
// `area` into `surface`, of the rows' own format; false with the reason when the file cannot be
// read (what was read stays).
bool draw_rows(const BakedRows& rows, SDL_Surface* surface, const SDL_Rect& target, const SDL_Rect& area,
               std::string& reason);
// Decodes `picture` and writes its baked pixels beside it (a temporary file, then renamed);
// false with the reason.
bool bake_picture(const std::string& picture, std::string& error);

// A copy of a texture's pixels for the block composer, made from the surface it was made from;
// empty where the platform composes no frames.
KeptPixels keep_pixels(Platform& p, SDL_Surface* surface, SDL_Texture* texture);
// The same from a surface no longer needed: kept as it is when it is in the texture's format.
KeptPixels keep_pixels(Platform& p, SurfacePtr surface, SDL_Texture* texture);

// Beyond this many rendered texts the cache starts again, so changing texts cannot fill memory.
inline constexpr std::size_t TEXT_CACHE_LIMIT = 400;

// A picture the game draws into; a freed one keeps its slot with a null texture. The texture
// may be a pixel wider than the layer (see make_layer); only width x height of it is shown.
struct Layer {
    TexturePtr texture;
    int width = 0;
    int height = 0;
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    // Under the software renderer, the layer as composed, block by block (row by row of blocks,
    // ids in the platform's `blocks`), which the frame copies to the window surface itself;
    // empty while composing, on any other renderer, or for a size off the block grid: then SDL
    // copies the texture.
    std::vector<int> blocks;
};

// Square blocks of pixels, each kept once however many layers show it: a level is made of few
// distinct tiles, so a screen of layers copies from a small set of blocks that stays in the
// processor's cache, where the layers' whole pixels would come from memory every frame.
class PixelBlocks {
public:
    static constexpr int SIDE = 64;
    static constexpr std::size_t PIXELS = std::size_t{SIDE} * SIDE;

    // The id of a block equal to the one at `rows` (`pitch` pixels from row to row), kept anew if
    // no block is; counts one more use.
    int add(const Uint32* rows, std::size_t pitch);
    // One use fewer; a block no layer uses goes.
    void release(int id);
    void clear();
    const Uint32* block(int id) const { return pixels_.data() + static_cast<std::size_t>(id) * PIXELS; }
    // Counts the times a slot was taken: an id with its generation names one picture for good.
    std::uint32_t generation(int id) const { return generations_[static_cast<std::size_t>(id)]; }

private:
    std::vector<std::uint32_t> generations_;
    std::vector<Uint32> pixels_;  // block i at i * PIXELS
    std::vector<int> uses_;       // 0: a free slot
    std::vector<std::size_t> hashes_;
    std::vector<int> free_;
    std::unordered_multimap<std::size_t, int> by_hash_;
    std::vector<Uint32> scratch_;
};

// An opaque, unscaled copy of a layer onto the window surface, made from the layer's blocks:
// the part shown, on screen, and where it starts in the layer.
struct BlockCopy {
    const Layer* layer = nullptr;
    SDL_Rect shown{};
    int layer_x = 0, layer_y = 0;
};

struct ScreenDraw;

// Under the software renderer, a frame made by the platform itself from 64-pixel blocks aligned
// with the layers' own: each block of the screen is the layer block below it with the sprites
// over it blended in, and a block of the same layer block and the same sprites at the same
// places is blended once and kept. A screen full of coins, or of labels, is then a screen of a
// few blocks copied, however many sprites it holds; a sprite that moves is blended anew, as SDL
// would.
class BlockComposer {
public:
    static constexpr int SIDE = PixelBlocks::SIDE;
    // Composed blocks kept at most (16 KiB each): twice the blocks of the screen, and never more
    // than KEPT_LIMIT; beyond, a block is blended for the frame only. Their room is taken whole at
    // the first frame composed, so the game's memory stays as it is from then on, however long it
    // plays: about 19 MiB at 1920x1080, 32 MiB at 3840x2160 and beyond.
    static constexpr std::size_t KEPT_LIMIT = 2048;
    std::size_t kept_limit() const { return limit_; }

    // Writes `areas` of `surface` as `draws` would draw them, and true; false, having written
    // nothing, when a draw is not one it can make (a copy scaled, of pixels not kept, a layer off
    // the others' grid): SDL is to draw the frame.
    // `whole`: the areas are the whole screen, and every block made is kept; else they are damage.
    bool compose(Platform& p, SDL_Surface* surface, const std::vector<ScreenDraw>& draws,
                 const std::vector<SDL_Rect>& areas, bool whole);
    void clear();
    std::size_t kept() const { return entries_.size() - free_.size(); }

    // Whether a picture's pixels blend onto the blocks as SDL's blit would by the platform's own
    // loop, which makes four pixels at once where SDL makes one: tried once a pair of formats
    // against SDL's blit itself. `swap`: red and blue the other way round.
    bool fast_blend(const SDL_Surface* source, Uint32 target_format, bool& swap);

private:
    struct Entry {
        std::vector<std::uint64_t> key;
        std::uint64_t hash = 0;  // of the key
        std::uint64_t used = 0;  // the frame it was last used in
    };
    // The kept blocks by the hash of their keys: open addressing in a table twice the blocks'
    // limit, a few lines of the processor's cache a look, where a node per block cost a miss each.
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t entry = 0;  // + 1; 0: empty
    };
    static constexpr std::size_t SLOTS = 2 * KEPT_LIMIT;  // a power of two
    void index(std::uint64_t hash, std::size_t entry);
    void unindex(std::size_t entry);
    // The kept block equal to block b (at left, top on screen), if one is; leaves its key in key_.
    const Uint32* find_kept(Platform& p, const std::vector<ScreenDraw>& draws, std::size_t b, int left, int top);
    // Block b blended anew into target_'s format, all of it (kept under key_ while there is room)
    // or only `part` (in block coordinates) into `scratch`.
    const Uint32* make_block(Platform& p, const std::vector<ScreenDraw>& draws, std::size_t b, int left, int top,
                             const SDL_Rect& part, Uint32* scratch);

    struct FastBlend {
        Uint32 source = 0, target = 0;
        bool swap = false, same = false;
    };
    std::vector<FastBlend> fast_blends_;

    std::vector<Entry> entries_;  // entry i's pixels at room_ + i * PIXELS
    std::size_t limit_ = 0;       // 0: no frame composed yet
    std::vector<Uint32> room_;
    std::vector<std::size_t> free_;
    std::vector<Slot> slots_;
    std::uint64_t frame_ = 0;
    // Per frame: each block's base (a block id, or -1 for the fill), the draw that laid it, and
    // the sprites over it (indexes into the frame's draws, `first_[b]` to `first_[b + 1]`).
    std::vector<int> base_;
    std::vector<std::size_t> base_draw_, first_, sprites_, cursor_;
    // Per band of blocks: the part of each block needed, the blocks that need one, and where each
    // block's pixels are.
    std::vector<SDL_Rect> needed_;
    std::vector<Uint32> row_;  // a screen row put together before it is written
    std::vector<std::size_t> touched_;
    std::vector<const Uint32*> made_;
    std::vector<Uint32> fill_block_, scratch_;
    SurfacePtr target_;  // a block being blended, over the pixels of wherever it goes
    std::vector<std::uint64_t> key_;
    std::uint64_t hash_ = 0;  // key_'s
};

// One draw onto the screen, kept until the frame is shown: a frame whose list equals the last
// shown one is the same picture, and is neither drawn nor presented again.
struct ScreenDraw {
    SDL_Texture* texture = nullptr;  // null: a fill of the whole screen
    SDL_Rect source{};               // empty: the whole texture
    SDL_Rect target{};
    Uint32 color = 0;     // a fill's colour, 0xRRGGBB
    bool opaque = false;  // a copy without blending: it hides whatever lay below
    // The texture's pixels in memory, when the platform keeps them (see BlockComposer), with the
    // number that names those pixels for good; or the layer copied (its handle), 0 for none.
    const SDL_Surface* pixels = nullptr;
    std::uint64_t pixels_serial = 0;
    int layer = 0;
    // Opaque rows read from their file into the window surface (see BakedRows), where `texture`
    // is null; not a fill then.
    const BakedRows* rows = nullptr;
    // The part of the target the copy can change (see visible_part): SDL's blend leaves a pixel
    // under a wholly transparent one as it was. A negative width: all of the target.
    SDL_Rect visible{0, 0, -1, -1};
    const SDL_Rect& changes() const { return visible.w < 0 ? target : visible; }
    friend bool operator==(const ScreenDraw& a, const ScreenDraw& b) {
        return a.texture == b.texture && a.rows == b.rows && a.color == b.color && a.opaque == b.opaque &&
               SDL_RectEquals(&a.source, &b.source) && SDL_RectEquals(&a.target, &b.target);
    }
};

// The part of the screen a draw can change: its target, or of an unscaled copy of `pixels` (kept
// pixels, see KeptPixels::content), where their content lands (empty for a wholly transparent
// picture).
inline SDL_Rect visible_part(const ScreenDraw& draw, const KeptPixels& pixels) {
    if (!draw.texture || !pixels.surface || pixels.content.w < 0) return draw.target;
    const SDL_Rect source =
        SDL_RectEmpty(&draw.source) ? SDL_Rect{0, 0, pixels.surface->w, pixels.surface->h} : draw.source;
    if (source.w != draw.target.w || source.h != draw.target.h) return draw.target;
    SDL_Rect shown;
    if (!SDL_IntersectRect(&pixels.content, &source, &shown)) return {draw.target.x, draw.target.y, 0, 0};
    return {draw.target.x + shown.x - source.x, draw.target.y + shown.y - source.y, shown.w, shown.h};
}

// What of the picture on screen the next frame keeps, when it is that picture moved by whole
// pixels with some places drawn anew: the move, then the places (which do not overlap), each
// drawn whole.
struct Damage {
    SDL_Point shift{};
    std::vector<SDL_Rect> rects;
};

// Rectangles of a screen gathered into places that do not overlap, in proportion to the
// rectangles' rows of cells (of 4 pixels a side) and the rows they span, however many overlap.
class DamageGrid {
public:
    void reset(int width, int height);  // cleared already; keeps its room for the same size
    void mark(const SDL_Rect& rect);    // clipped to the screen
    // The cells marked, as rectangles cut from the screen's rows of cells, and the grid cleared.
    void places(std::vector<SDL_Rect>& places);

private:
    int width_ = 0, height_ = 0, cols_ = 0, rows_ = 0;
    std::size_t words_ = 0;  // of 64 cells, a row
    int top_ = 0, bottom_ = 0;  // the rows marked lie within these
    std::vector<std::uint64_t> cells_;  // a bit a cell, row by row
    std::vector<std::size_t> open_, still_open_;
};

// The damage from the frame on screen (`shown`) to the `next`, on a screen of `width` x `height`;
// none when the next frame is better drawn whole (see sdl_moves.cpp). Both frames must start with
// the same fill of the screen and hold no other fill nor a scaled copy. The picture moves as its
// background does (the first opaque copy of the next frame that the shown one holds); a copy of
// both frames moved with it stays, and the rest is drawn anew, as is a copy of a texture in
// `changed` (composed or made since the picture on screen was drawn).
std::optional<Damage> find_damage(const std::vector<ScreenDraw>& shown, const std::vector<ScreenDraw>& next,
                                  const std::vector<SDL_Texture*>& changed, int width, int height);
// The damage alone, however large, with its working room kept from one frame to the next; none
// when the frame cannot be drawn in part at all.
class DamageFinder {
public:
    std::optional<Damage> find(const std::vector<ScreenDraw>& shown, const std::vector<ScreenDraw>& next,
                               const std::vector<SDL_Texture*>& changed, int width, int height);

private:
    DamageGrid grid_;
    std::vector<const SDL_Texture*> fresh_;
    std::vector<std::pair<std::uint64_t, std::size_t>> shown_at_;
    std::vector<bool> kept_;
};

// The X server's copy within the game's window (see sdl_x11.cpp); none off X11.
struct WindowScroller;
struct ScrollerDeleter {
    void operator()(WindowScroller* scroller) const;
};
using ScrollerPtr = std::unique_ptr<WindowScroller, ScrollerDeleter>;
// Its connection is made at the first move, to the window's own display or the one named.
ScrollerPtr make_window_scroller(SDL_Window* window, const std::string& display_name = {});
// Moves the window's pixels in `from` by `by`, in the server, in order with SDL's own requests.
void scroll_window(WindowScroller& scroller, const SDL_Rect& from, SDL_Point by);
// Once the server has handled the moves sent: whether it could copy every pixel of them; false
// when part of a source was hidden (under another window, off the screen's edge).
bool scroll_was_whole(WindowScroller& scroller);
// The processor time the X server has run, in seconds, where it runs on this machine and can be
// read; negative where not (then what it costs is judged by the time a handover takes).
double server_cpu_seconds(WindowScroller& scroller);

// Hands finished pictures to the X server on a thread of its own, so that the frame loop does not
// wait for the server while it sleeps and updates: the window surface is the server's to read
// until the handover is done, and the next frame waits for that before it draws into it (see
// show_frame). Used in the frame loop where the server moves the picture; elsewhere every picture
// is handed over at once.
class Handover {
public:
    Handover();
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;
    ~Handover();

    // Sends the whole window surface (`places` null), or has the server move the part `from` of
    // the picture by `shift` and then sends `places` of the surface. The places are copied.
    void send(SDL_Window* window, WindowScroller* scroller, SDL_Rect from, SDL_Point shift,
              const std::vector<SDL_Rect>* places);
    bool busy();
    void wait();
    // Whether a move sent since the last call was one the server could not copy whole.
    bool take_hidden();
    // How long the last picture sent took to hand over, once it is; negative when no picture was
    // sent since the last call.
    double take_seconds();
    void stop();

private:
    struct State;
    void run();
    // Sends the job in `state`; true when the server could not copy all of the move.
    static bool hand_over(State& state);

    std::unique_ptr<State> state_;
};

// A copy or fill for the screen, or straight into the layer being composed.
void draw_on_screen(Platform& p, const ScreenDraw& draw);
// Draws what is still pending of this frame now, so that a texture it uses may go; the frame
// will be presented.
void flush_screen(Platform& p);
// The picture on screen can no longer be trusted (a window event, a draw made before the frame
// was complete): the next frame is drawn and presented whole, whatever it holds.
void screen_changed(Platform& p);
// A texture was made or composed: the next frame is drawn and presented, and a copy of this
// texture in it is drawn anew.
void texture_changed(Platform& p, SDL_Texture* texture);
// Shows the frame: draws and presents it, unless it is the picture already shown.
void show_frame(Platform& p);

struct Pad {
    SDL_JoystickID id = -1;
    ControllerPtr controller;
};

// The platform's state in rooms, one a concern, each kept by the files of its concern; the
// Platform is made of them.

// The window and the frame: what is drawn onto the screen this frame and what was shown.
struct WindowRoom {
    WindowPtr window;
    RendererPtr renderer;
    Handover handover;
    PictureBin bin;  // emptied after each frame shown
    std::string icon_path;
    // This frame's draws onto the screen (the first `draws_done` of them already drawn), and the
    // last frame's that was presented.
    std::vector<ScreenDraw> frame_draws, shown_draws;
    std::size_t draws_done = 0;
    bool screen_stale = true;
    std::vector<SDL_Texture*> changed_textures;  // since the last frame presented
    bool skip_unchanged = true;
    std::uint64_t frames_presented = 0, frames_unchanged = 0, frames_moved = 0;
    double longest_draw_seconds = 0;
    std::uint64_t frame = 0;  // counts frames of the loop, so per-frame checks run once a frame
};

// Pictures by name and by file, the layers the game composes, and the blocks both are kept as.
struct PictureRoom {
    std::vector<Layer> layers;         // handle = index + 1
    SDL_Texture* composing = nullptr;  // the layer between begin_layer and end_layer
    bool layers_work = false;          // the renderer draws into textures, and the player did not turn it off
    bool copies_own_rows = false;      // the software renderer on a large screen: layers are kept as blocks too
    bool keeps_pixels = false;         // the software renderer: pictures and texts are kept in memory too
    PixelBlocks blocks;
    BlockComposer composer;
    bool compose_frames = true;            // false: SDL draws every frame (to compare the two)
    std::uint64_t next_pixels_serial = 1;  // for KeptPixels
    std::vector<Uint32> read_back;         // a layer's pixels on their way into blocks
    // Reused by every frame: the block copies being made, and a screen row put together.
    std::vector<BlockCopy> block_run;
    std::vector<Uint32> frame_row;
    std::vector<std::pair<int, int>> frame_spans;

    std::string picture_root;
    std::unordered_map<std::string, Picture, StringHash, std::equal_to<>> pictures;
    std::unordered_map<std::string, PictureFile, StringHash, std::equal_to<>> picture_files;
};

struct TextRoom {
    bool text_started = false;
    // The font files' bytes, which SDL_ttf reads from for as long as the fonts live.
    std::vector<std::unique_ptr<std::string>> font_bytes;
    std::vector<FontPtr> fonts;  // handle = index + 1
    std::unordered_map<TextKey, RenderedText, TextKeyHash, TextKeyEqual> texts;
    std::string text_buffer;  // SDL_ttf wants terminated strings; reused so drawing allocates nothing
};

struct SoundRoom {
    bool audio_started = false;
    bool mixer_open = false;
    std::vector<ChunkPtr> effects;  // handle = index + 1
    std::string music_bytes;        // the track's file, which the mixer streams from while it plays
    MusicPtr music;
    std::unique_ptr<Limiter> limiter;  // used by the audio thread while the mixer is open
};

// How the next frame reaches the screen (see plan_frame).
struct FramePlan {
    bool moved = false;  // false: drawn and presented whole
    SDL_Point shift{};   // the move of the picture on screen, then
    std::vector<SDL_Rect> places;  // the places drawn and sent
    std::int64_t pixels = 0;       // of those places, or of the whole screen
    // When SDL draws the places (the block composer could not): beyond this many places a draw
    // of the frame, the frame is drawn whole.
    bool whole_unless_composed = false;
    bool scrolled = false;  // moved by a shift, or drawn whole where a move was possible
};

// What became of a planned frame.
enum class FrameOutcome {
    whole,   // drawn and presented whole
    moved,   // moved by the server, its places drawn
    hidden,  // moved, but the server could not copy all of it: then drawn whole
};

// Under the software renderer on X11: the server moves the picture on screen, and a frame draws
// and sends only its damage, always all of it, so that every picture shown is its frame whole.
// The surface then holds only the places drawn; every `FULL_FRAME_EVERY` frames the whole screen
// is drawn anew anyway, so nothing the server could not copy stays on screen for long. In the
// frame loop, a scrolled frame is moved or drawn whole, whichever the frames measured so far say
// costs the game and the server less (see FrameCosts).
struct MoveRoom {
    static constexpr int FULL_FRAME_EVERY = 120;
    // After a move the server could not copy whole, the frames are drawn whole for this long.
    static constexpr int PAUSE_AFTER_HIDDEN = 60;
    ScrollerPtr scroller;
    DamageFinder damage_finder;
    bool server_moves = true;  // false: every frame is drawn and sent whole
    int frames_since_whole = 0;
    int moves_paused = 0;
    // The frame loop runs: its frames are measured and handed over on the handover's thread;
    // other callers' frames are shown at once, as planned without measures.
    bool frame_loop = false;
    FrameCosts costs;
    // The last frame sent, until both its parts are measured: the game's (the frame loop's measure
    // of its drawing, less the wait for the picture before it) and the server's (the handover).
    enum class Sent { nothing, whole, scrolled } sent = Sent::nothing;
    std::int64_t sent_pixels = 0;
    int sent_direction = 0;  // of the move (see FrameCosts::direction)
    double sent_game_seconds = -1;
    double waited_seconds = 0;  // by the frame being shown, for the last picture's handover
    double server_seconds_then = -1;  // the server's processor time when the last frame was shown
    FramePlan plan;
};

// The facts a frame is planned from: the picture on screen and the next, and whether the screen
// still shows the first.
struct FrameFacts {
    const std::vector<ScreenDraw>* shown = nullptr;
    const std::vector<ScreenDraw>* next = nullptr;
    const std::vector<SDL_Texture*>* changed = nullptr;
    int width = 0, height = 0;
    bool server_can_move = false;  // there is a window scroller (see start_moves)
    bool screen_trusted = false;
};
// Whether the next frame is the picture on screen moved by the X server with places drawn, and
// which places, or is drawn whole: the one place this is decided.
const FramePlan& plan_frame(MoveRoom& moves, const FrameFacts& facts);
// Once the planned frame is on screen; an unchanged frame, not shown, drew nothing.
void frame_shown(MoveRoom& moves, FrameOutcome outcome);
void frame_unchanged(MoveRoom& moves);
// The frame loop's measure of the last frame's drawing (the game's draw hook on), and the time
// the X server then took to take its picture: together, what the frame cost, which the next
// frames' choice follows.
void frame_measured(MoveRoom& moves, double seconds);
void server_measured(MoveRoom& moves, double seconds);
// Whether the server may move the picture of this window at all: the software renderer
// presenting natively on X11, and the player did not turn it off.
void start_moves(MoveRoom& moves, SDL_Window* window, SDL_Renderer* renderer);

struct InputRoom {
    std::vector<Pad> pads;
    std::optional<HeldKeys> scripted_held;  // a replay's keys, in place of the keyboard's
};

}  // namespace platform::sdl

namespace platform {

struct Platform : sdl::WindowRoom, sdl::PictureRoom, sdl::TextRoom, sdl::SoundRoom, sdl::MoveRoom, sdl::InputRoom {
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    ~Platform();

    // What has been started, so that the destructor stops exactly that (the text and sound rooms
    // keep their own).
    bool sdl_started = false;
};

}  // namespace platform
