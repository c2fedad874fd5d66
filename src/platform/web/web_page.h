#pragma once
// The calls into the page's script (web_library.js). Sizes are device pixels; ids are the page's
// own handles for what it decoded or made, zero for none.

extern "C" {
void ff_web_say(const char* line, int is_error);
int ff_web_page_width();
int ff_web_page_height();
void ff_web_open_canvas(int width, int height);

// A picture the page decoded from the file at `path` in the virtual file system: its id and size,
// or 0 and why it could not be decoded.
int ff_web_find_picture(const char* path, int* width, int* height, char* reason, int reason_size);
void ff_web_fill(int r, int g, int b);
void ff_web_draw_picture(int id, int x, int y);
int ff_web_make_layer(int width, int height);
void ff_web_free_layer(int id);
void ff_web_begin_layer(int id);
void ff_web_end_layer();
void ff_web_draw_layer(int id, int x, int y);

int ff_web_load_font(const char* path, int pixel_size, char* reason, int reason_size);
void ff_web_measure_text(int font, const char* text, int* width, int* height);
void ff_web_draw_text(int font, const char* text, int r, int g, int b, int x, int y);

int ff_web_audio_available(char* reason, int reason_size);
int ff_web_find_sound(const char* path, char* reason, int reason_size);
void ff_web_play_effect(int id);
void ff_web_play_music(int id);

// Input since the last call, one event at a time: 1 a key press (a = the key), 2 a click (a, b =
// where), 3 the page asks the game to end; 0 when there is none left.
int ff_web_next_event(int* a, int* b);
int ff_web_key_held(int held_key);
// The standard-mapped pads: how many slots, and one slot's buttons (a bit each, the standard
// mapping's order) and left stick (-32768 to 32767); false for an empty slot.
int ff_web_pad_slots();
int ff_web_pad_state(int slot, int* buttons, int* stick_x);

void ff_web_frame_shown(double stamp_ms, int updates);
void ff_web_loop_started();
void ff_web_loop_ended();
}
