// The game's calls into the page (web_page.h), linked into game.js. Each one hands over to the
// page's own script (page.js), which decoded the data before the game started.

mergeInto(LibraryManager.library, {
  $ffReason: function(text, out, size) {
    if (out && size > 0) stringToUTF8(String(text || ''), out, size);
  },

  ff_web_say: function(line, isError) { Module.ffPage.say(UTF8ToString(line), !!isError); },
  ff_web_page_width: function() { return Module.ffPage.pageSize()[0]; },
  ff_web_page_height: function() { return Module.ffPage.pageSize()[1]; },
  ff_web_open_canvas: function(width, height) { Module.ffPage.openCanvas(width, height); },

  ff_web_find_picture__deps: ['$ffReason'],
  ff_web_find_picture: function(path, width, height, reason, size) {
    var found = Module.ffPage.findPicture(UTF8ToString(path));
    if (!found.id) { ffReason(found.error, reason, size); return 0; }
    HEAP32[width >> 2] = found.width;
    HEAP32[height >> 2] = found.height;
    return found.id;
  },
  ff_web_fill: function(r, g, b) { Module.ffPage.fill(r, g, b); },
  ff_web_draw_picture: function(id, x, y) { Module.ffPage.drawPicture(id, x, y); },
  ff_web_make_layer: function(width, height) { return Module.ffPage.makeLayer(width, height); },
  ff_web_free_layer: function(id) { Module.ffPage.freeLayer(id); },
  ff_web_begin_layer: function(id) { Module.ffPage.beginLayer(id); },
  ff_web_end_layer: function() { Module.ffPage.endLayer(); },
  ff_web_draw_layer: function(id, x, y) { Module.ffPage.drawLayer(id, x, y); },

  ff_web_load_font__deps: ['$ffReason'],
  ff_web_load_font: function(path, pixels, reason, size) {
    var found = Module.ffPage.loadFont(UTF8ToString(path), pixels);
    if (!found.id) { ffReason(found.error, reason, size); return 0; }
    return found.id;
  },
  ff_web_measure_text: function(font, text, width, height) {
    var size = Module.ffPage.measureText(font, UTF8ToString(text));
    HEAP32[width >> 2] = size[0];
    HEAP32[height >> 2] = size[1];
  },
  ff_web_draw_text: function(font, text, r, g, b, x, y) {
    Module.ffPage.drawText(font, UTF8ToString(text), r, g, b, x, y);
  },

  ff_web_audio_available__deps: ['$ffReason'],
  ff_web_audio_available: function(reason, size) {
    var problem = Module.ffPage.audioProblem();
    if (problem) { ffReason(problem, reason, size); return 0; }
    return 1;
  },
  ff_web_find_sound__deps: ['$ffReason'],
  ff_web_find_sound: function(path, reason, size) {
    var found = Module.ffPage.findSound(UTF8ToString(path));
    if (!found.id) { ffReason(found.error, reason, size); return 0; }
    return found.id;
  },
  ff_web_play_effect: function(id) { Module.ffPage.playEffect(id); },
  ff_web_play_music: function(id) { Module.ffPage.playMusic(id); },

  ff_web_next_event: function(a, b) {
    var event = Module.ffPage.nextEvent();
    if (!event) return 0;
    HEAP32[a >> 2] = event[1];
    HEAP32[b >> 2] = event[2];
    return event[0];
  },
  ff_web_key_held: function(which) { return Module.ffPage.held[which] ? 1 : 0; },
  ff_web_pad_slots: function() { return Module.ffPage.padSlots(); },
  ff_web_pad_state: function(slot, buttons, stickX) {
    var pad = Module.ffPage.padState(slot);
    if (!pad) return 0;
    HEAP32[buttons >> 2] = pad[0];
    HEAP32[stickX >> 2] = pad[1];
    return 1;
  },

  ff_web_frame_shown: function(stamp, updates) { Module.ffPage.frameShown(stamp, updates); },
  ff_web_loop_started: function() { Module.ffPage.loopStarted(); },
  ff_web_loop_ended: function() { Module.ffPage.loopEnded(); },
});
