// The page around the game: it checks the browser, fetches the game's files into the virtual file
// system, decodes every picture, sound and the font once, then starts the game (game.js) with the
// options of the page's address, and carries its input, pictures, sound and lines.
//
// Address options: ?replay=FILE (and &speed=N) plays a recording, ?level=FOLDER plays the level
// in FOLDER (its textova_mapa.txt and enemy.txt), ?record=1 records the run to save as a file;
// ?fullscreen=0 keeps the page out of full screen. FILE and FOLDER are on this page's own server.
'use strict';

(function () {
  var DATA = 'data/';            // the game's folder, beside the page
  var GAME_FOLDER = '/game';     // where the game finds it
  var FETCHED_LIMIT = 64 << 20;  // the largest file fetched for the game

  var page = {
    lines: [],
    held: [false, false, false],  // up, left, right, as the game's HeldKey
    events: [],
    updates: 0,
    frames: 0,
    firstPicture: null,           // performance.now() when the first picture was drawn
    ready: null,                  // and when every file was fetched and decoded
    loopRunning: false,
    ended: false,
    pictures: [null],             // by id: {bitmap, width, height}
    picturesByPath: new Map(),    // path: {id, width, height} or {error}
    sounds: [null],               // by id: AudioBuffer
    soundPaths: [''],             // by id: its file
    soundsByPath: new Map(),      // path: {id} or {error}
    fonts: [null],                // by id: {css, ascent, descent}
    fontFaces: new Map(),         // path: {family} or {error}
    audio: null,                  // the AudioContext, made on the first key or click
    musicId: 0,                   // the track the game wants looped
    musicSource: null,
    recordingPath: null,
  };
  window.fourFigures = page;      // for tests and the curious: lines, updates, frames, audio

  var canvas = document.getElementById('game');
  var screen = null;              // the canvas's 2D context
  var target = null;              // where draws go: the screen or a layer
  var layers = [null];

  // --- Messages ----------------------------------------------------------------------------------

  function showMessage(title, text, lines, actions, isError) {
    document.getElementById('message-title').textContent = title;
    document.getElementById('message-text').textContent = text || '';
    document.getElementById('message-lines').textContent = (lines || []).join('\n');
    var where = document.getElementById('message-actions');
    where.textContent = '';
    (actions || []).forEach(function (action) { where.appendChild(action); where.appendChild(document.createTextNode(' ')); });
    document.getElementById('message').style.display = 'flex';
    var said = title + (text ? ': ' + text : '') + (lines && lines.length ? '\n' + lines.join('\n') : '');
    if (isError === false) console.log(said); else console.error(said);
  }

  var noticeTimer = 0;
  function notice(text) {
    var element = document.getElementById('notice');
    element.textContent = text;
    element.style.display = 'block';
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () { element.style.display = 'none'; }, 8000);
  }

  function reloadButton(label) {
    var button = document.createElement('button');
    button.textContent = label;
    button.onclick = function () { location.reload(); };
    return button;
  }

  page.say = function (line, isError) {
    page.lines.push(line);
    var element = document.getElementById('lines');
    element.textContent += line + '\n';
    if (isError) console.warn(line); else console.log(line);
    // What the page cannot draw is said where the player looks, too.
    if (/^Could not (load|play) /.test(line) && page.loopRunning) notice(line);
  };

  // --- What the browser must have ------------------------------------------------------------------

  var AudioContextClass = window.AudioContext || window.webkitAudioContext;
  var problem = null;
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function')
    problem = 'This browser has no WebAssembly, or has it turned off: Four Figures needs it to run. ' +
              'A current Chrome, Firefox, Safari or Edge has it.';
  else if (!AudioContextClass || typeof OfflineAudioContext === 'undefined')
    problem = 'This browser has no Web Audio, or has it turned off: Four Figures needs it for its music ' +
              'and sounds. A current Chrome, Firefox, Safari or Edge has it.';
  else if (!window.createImageBitmap || !window.FontFace || !canvas.getContext)
    problem = 'This browser cannot decode pictures or fonts for a canvas: Four Figures needs a current browser.';
  if (problem) {
    showMessage('Four Figures cannot start', problem);
    return;
  }
  page.audioProblem = function () { return null; };

  // --- The address's options ----------------------------------------------------------------------

  var params = new URLSearchParams(location.search);

  // A file on this page's own server, named relative to the page; null for anything else.
  function ownUrl(name) {
    try {
      var url = new URL(name, location.href);
      return url.origin === location.origin ? url : null;
    } catch (e) {
      return null;
    }
  }

  function baseName(url) {
    var parts = url.pathname.split('/').filter(Boolean);
    var name = parts.length ? decodeURIComponent(parts[parts.length - 1]) : 'file';
    return name.replace(/[^A-Za-z0-9._-]/g, '_') || 'file';
  }

  // --- Files --------------------------------------------------------------------------------------

  // The bytes at a URL; null when the server has no such file (the game then says it is missing).
  function fetchBytes(url) {
    return fetch(url, {cache: 'no-cache'}).then(function (response) {
      if (response.status === 404) return null;
      if (!response.ok) throw new Error(url + ': the server answered ' + response.status + ' ' + response.statusText);
      var length = Number(response.headers.get('Content-Length') || 0);
      if (length > FETCHED_LIMIT) throw new Error(url + ' is larger than ' + FETCHED_LIMIT + ' bytes');
      return response.arrayBuffer().then(function (buffer) {
        if (buffer.byteLength > FETCHED_LIMIT) throw new Error(url + ' is larger than ' + FETCHED_LIMIT + ' bytes');
        return new Uint8Array(buffer);
      });
    });
  }

  function writeFile(path, bytes) {
    var folder = path.substring(0, path.lastIndexOf('/'));
    if (folder) Module.FS.mkdirTree(folder);
    Module.FS.writeFile(path, bytes);
  }

  function decodePicture(path, bytes) {
    return createImageBitmap(new Blob([bytes])).then(function (bitmap) {
      page.pictures.push({bitmap: bitmap, width: bitmap.width, height: bitmap.height});
      page.picturesByPath.set(path, {id: page.pictures.length - 1, width: bitmap.width, height: bitmap.height});
    }, function (error) {
      page.picturesByPath.set(path, {error: 'the browser cannot decode it as a picture (' + error.message + ')'});
    });
  }

  function decodeSound(path, bytes) {
    var decoder = new OfflineAudioContext(2, 1, 44100);
    var copy = bytes.slice().buffer;
    return new Promise(function (resolve) {
      decoder.decodeAudioData(copy, function (buffer) {
        page.sounds.push(buffer);
        page.soundPaths.push(path);
        page.soundsByPath.set(path, {id: page.sounds.length - 1});
        resolve();
      }, function (error) {
        page.soundsByPath.set(path, {error: 'the browser cannot decode it as sound (' + (error && error.message || error) + ')'});
        resolve();
      });
    });
  }

  var fontCount = 0;
  function decodeFont(path, bytes) {
    var family = 'FourFigures' + (++fontCount);
    var face = new FontFace(family, bytes.slice().buffer);
    return face.load().then(function (loaded) {
      document.fonts.add(loaded);
      page.fontFaces.set(path, {family: family});
    }, function (error) {
      page.fontFaces.set(path, {error: 'the browser cannot read it as a font (' + error.message + ')'});
    });
  }

  function decode(path, bytes) {
    if (/\.(png|jpe?g)$/i.test(path)) return decodePicture(path, bytes);
    if (/\.(ogg|wav|mp3)$/i.test(path)) return decodeSound(path, bytes);
    if (/\.(ttf|otf)$/i.test(path)) return decodeFont(path, bytes);
    return Promise.resolve();
  }

  // Every file of the game's folder, by the list built with it; then the address's files.
  function loadFiles() {
    var args = [];
    return fetch(DATA + 'files.txt', {cache: 'no-cache'}).then(function (response) {
      if (!response.ok) throw new Error('the list of the game\'s files (' + DATA + 'files.txt) is missing from the server');
      return response.text();
    }).then(function (list) {
      var names = list.split('\n').filter(function (name) { return name && !name.startsWith('#'); });
      return Promise.all(names.map(function (name) {
        if (name.split('/').indexOf('..') >= 0) return null;
        var path = GAME_FOLDER + '/' + name;
        return fetchBytes(DATA + name.split('/').map(encodeURIComponent).join('/')).then(function (bytes) {
          if (!bytes) return null;
          writeFile(path, bytes);
          return decode(path, bytes);
        });
      }));
    }).then(function () {
      page.ready = performance.now();
      Module.FS.mkdirTree('/home/player');
      var fetches = [];
      var level = params.get('level');
      if (level !== null) {
        var folder = ownUrl(level.endsWith('/') ? level : level + '/');
        if (!folder) throw new Error('the level ' + level + ' is not on this page\'s server');
        Module.FS.mkdirTree('/home/player/level');
        ['textova_mapa.txt', 'enemy.txt'].forEach(function (name) {
          fetches.push(fetchBytes(new URL(name, folder)).then(function (bytes) {
            if (bytes) writeFile('/home/player/level/' + name, bytes);
          }));
        });
        args.push('--level', '/home/player/level');
      }
      var replay = params.get('replay');
      if (replay !== null) {
        var url = ownUrl(replay);
        if (!url) throw new Error('the replay ' + replay + ' is not on this page\'s server');
        var path = '/home/player/' + baseName(url);
        fetches.push(fetchBytes(url).then(function (bytes) { if (bytes) writeFile(path, bytes); }));
        args.push('--replay', path);
        if (params.get('speed') !== null) args.push('--speed', params.get('speed'));
      } else if (params.get('record') !== null && params.get('record') !== '0') {
        page.recordingPath = '/home/player/recording.txt';
        args.push('--record', page.recordingPath);
      }
      return Promise.all(fetches);
    }).then(function () {
      Module.FS.chdir('/home/player');
      return args;
    });
  }

  page.findPicture = function (path) {
    return page.picturesByPath.get(path) || {error: 'the page did not decode it'};
  };
  page.findSound = function (path) {
    return page.soundsByPath.get(path) || {error: 'the page did not decode it'};
  };

  // --- The canvas ---------------------------------------------------------------------------------

  page.pageSize = function () {
    var ratio = window.devicePixelRatio || 1;
    return [Math.round(window.innerWidth * ratio), Math.round(window.innerHeight * ratio)];
  };

  page.openCanvas = function (width, height) {
    canvas.width = width;
    canvas.height = height;
    screen = canvas.getContext('2d', {alpha: false});
    screen.imageSmoothingEnabled = false;
    target = screen;
  };

  // A fill of the whole screen waits for the next draw: when that is a layer that covers the
  // screen, the fill would be painted over at once, and a full-screen pass is the costliest
  // thing the page draws.
  var pendingFill = null;

  function flushFill() {
    if (!pendingFill) return;
    target.fillStyle = pendingFill;
    target.fillRect(0, 0, target.canvas.width, target.canvas.height);
    pendingFill = null;
  }

  page.fill = function (r, g, b) {
    var colour = 'rgb(' + r + ',' + g + ',' + b + ')';
    if (target !== screen) {
      target.fillStyle = colour;
      target.fillRect(0, 0, target.canvas.width, target.canvas.height);
    } else {
      pendingFill = colour;
    }
  };

  page.drawPicture = function (id, x, y) {
    var picture = page.pictures[id];
    if (!picture) return;
    flushFill();
    target.drawImage(picture.bitmap, x, y);
  };

  page.makeLayer = function (width, height) {
    var layer = document.createElement('canvas');
    layer.width = width;
    layer.height = height;
    var context = layer.getContext('2d', {alpha: false});
    if (!context) return 0;
    context.imageSmoothingEnabled = false;
    layers.push(context);
    return layers.length - 1;
  };
  page.freeLayer = function (id) {
    if (layers[id]) { layers[id].canvas.width = 0; layers[id] = null; }
  };
  page.beginLayer = function (id) {
    if (!layers[id]) return;
    flushFill();
    target = layers[id];
    page.fill(0, 0, 0);
  };
  page.endLayer = function () { target = screen; };
  page.drawLayer = function (id, x, y) {
    var layer = layers[id];
    if (!layer) return;
    if (target === screen && x <= 0 && y <= 0 && x + layer.canvas.width >= screen.canvas.width &&
        y + layer.canvas.height >= screen.canvas.height)
      pendingFill = null;
    flushFill();
    target.drawImage(layer.canvas, x, y);
  };

  // --- Text ---------------------------------------------------------------------------------------

  page.loadFont = function (path, pixels) {
    var face = page.fontFaces.get(path);
    if (!face) return {error: 'the page did not load it'};
    if (face.error) return face;
    var font = {css: pixels + 'px ' + face.family, ascent: 0, descent: 0};
    var probe = document.createElement('canvas').getContext('2d');
    probe.font = font.css;
    var metrics = probe.measureText('Hg');
    // The line's height as the desktop's text renderer gives it: the face's ascent and descent.
    font.ascent = Math.ceil(metrics.fontBoundingBoxAscent || pixels * 0.9);
    font.descent = Math.ceil(metrics.fontBoundingBoxDescent || pixels * 0.3);
    page.fonts.push(font);
    return {id: page.fonts.length - 1};
  };

  page.measureText = function (id, text) {
    var font = page.fonts[id];
    target.font = font.css;
    return [Math.round(target.measureText(text).width), font.ascent + font.descent];
  };

  page.drawText = function (id, text, r, g, b, x, y) {
    flushFill();
    var font = page.fonts[id];
    target.font = font.css;
    target.textBaseline = 'alphabetic';
    target.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    target.fillText(text, x, y + font.ascent);
  };

  // --- Sound --------------------------------------------------------------------------------------

  var output = null;  // what every sound goes through: a limiter, so that loud moments never clip

  // Browsers start sound only on a key or a click; the music the game asked for starts then.
  function startAudio() {
    if (page.audio) {
      if (page.audio.state === 'suspended') page.audio.resume();
      return;
    }
    try {
      page.audio = new AudioContextClass();
    } catch (error) {
      notice('The browser would not start its sound: ' + error.message + '. The game goes on without it.');
      return;
    }
    output = page.audio.createDynamicsCompressor();
    output.threshold.value = -1;
    output.knee.value = 0;
    output.ratio.value = 20;
    output.attack.value = 0.002;
    output.release.value = 0.1;
    output.connect(page.audio.destination);
    if (page.audio.state === 'suspended') page.audio.resume();
    if (page.musicId) page.playMusic(page.musicId);
  }

  page.playEffect = function (id) {
    if (!page.audio || !page.sounds[id]) return;  // before the first key nothing is heard
    var source = page.audio.createBufferSource();
    source.buffer = page.sounds[id];
    source.connect(output);
    source.start();
  };

  page.playMusic = function (id) {
    page.musicId = id;
    if (!page.audio || !page.sounds[id]) return;
    if (page.musicSource) {
      page.musicSource.stop();
      page.musicSource.disconnect();
    }
    var source = page.audio.createBufferSource();
    source.buffer = page.sounds[id];
    source.loop = true;
    source.connect(output);
    source.start();
    page.musicSource = source;
  };

  page.audioState = function () {
    return {
      context: page.audio ? page.audio.state : 'none',
      track: page.musicSource ? page.soundPaths[page.sounds.indexOf(page.musicSource.buffer)] : '',
      time: page.audio ? page.audio.currentTime : 0,
    };
  };

  // --- Input --------------------------------------------------------------------------------------

  // The game's keys, as platform::Key counts them.
  var KEYS = {' ': 0, 'Spacebar': 0, 'ArrowUp': 1, 'Up': 1, 'ArrowLeft': 2, 'Left': 2, 'ArrowRight': 3, 'Right': 3,
              'ArrowDown': 4, 'Down': 4, 'Enter': 5, 'Escape': 6, 'Esc': 6};
  var OTHER_KEY = 7;
  var HELD = {1: 0, 2: 1, 3: 2};  // key: its place in page.held
  var wantsFullscreen = params.get('fullscreen') !== '0';

  function firstGesture() {
    startAudio();
    if (wantsFullscreen && !document.fullscreenElement && document.documentElement.requestFullscreen) {
      wantsFullscreen = false;  // asked once; the player may leave it with Escape
      document.documentElement.requestFullscreen().catch(function () {});
    }
  }

  window.addEventListener('keydown', function (event) {
    if (!page.loopRunning) return;
    var key = KEYS.hasOwnProperty(event.key) ? KEYS[event.key] : OTHER_KEY;
    // The arrows and the space bar would scroll the page.
    if (key <= 4) event.preventDefault();
    if (event.repeat) return;  // a held key is one press
    if (HELD.hasOwnProperty(key)) page.held[HELD[key]] = true;
    page.events.push([1, key, 0]);
    firstGesture();
  });
  window.addEventListener('keyup', function (event) {
    var key = KEYS.hasOwnProperty(event.key) ? KEYS[event.key] : OTHER_KEY;
    if (HELD.hasOwnProperty(key)) page.held[HELD[key]] = false;
  });
  // A key let go while the page was not listening would stay held for ever.
  function releaseAll() { page.held = [false, false, false]; }
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', function () { if (document.hidden) releaseAll(); });

  canvas.addEventListener('mousedown', function (event) {
    if (!page.loopRunning) return;
    var box = canvas.getBoundingClientRect();
    var x = Math.floor((event.clientX - box.left) * canvas.width / Math.max(1, box.width));
    var y = Math.floor((event.clientY - box.top) * canvas.height / Math.max(1, box.height));
    page.events.push([2, x, y]);
    firstGesture();
  });

  page.nextEvent = function () { return page.events.shift(); };

  var pads = [];
  page.padSlots = function () {
    pads = navigator.getGamepads ? Array.prototype.slice.call(navigator.getGamepads()) : [];
    return pads.length;
  };
  page.padState = function (slot) {
    var pad = pads[slot];
    // Only pads the browser maps to the standard layout mean the same buttons everywhere.
    if (!pad || !pad.connected || pad.mapping !== 'standard') return null;
    var buttons = 0;
    for (var i = 0; i < Math.min(pad.buttons.length, 17); ++i)
      if (pad.buttons[i].pressed) buttons |= 1 << i;
    var x = pad.axes.length ? pad.axes[0] : 0;
    return [buttons, Math.round(Math.max(-1, Math.min(1, x)) * 32767)];
  };
  window.addEventListener('gamepadconnected', function () { startAudio(); });

  // --- The frame loop -----------------------------------------------------------------------------

  page.loopStarted = function () { page.loopRunning = true; };

  page.frameShown = function (stamp, updates) {
    flushFill();
    page.frames += 1;
    page.updates += updates;
    if (page.firstPicture === null) page.firstPicture = performance.now();
  };

  function saveRecordingLink() {
    if (!page.recordingPath) return null;
    var bytes;
    try {
      bytes = Module.FS.readFile(page.recordingPath);
    } catch (error) {
      return null;
    }
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
    link.download = 'four-figures-recording.txt';
    link.id = 'save-recording';
    link.textContent = 'Save the recording (' + bytes.length + ' bytes)';
    return link;
  }

  page.loopEnded = function () {
    page.loopRunning = false;
    page.ended = true;
    document.getElementById('save').style.display = 'none';
    if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
    var actions = [];
    var link = saveRecordingLink();
    if (link) actions.push(link);
    actions.push(reloadButton('Play again'));
    showMessage('Four Figures has ended', 'Thank you for playing.', page.lines.slice(-3), actions, false);
  };

  document.getElementById('save').onclick = function () { page.events.push([3, 0, 0]); };

  // --- Starting the game --------------------------------------------------------------------------

  function failed(text) {
    page.loopRunning = false;
    showMessage('Four Figures could not start', text, page.lines.slice(-6), [reloadButton('Try again')]);
  }

  window.addEventListener('error', function (event) {
    if (!page.ended) failed('The page ran into a fault: ' + (event.message || event.error));
  });
  window.addEventListener('unhandledrejection', function (event) {
    failed(String(event.reason && event.reason.message || event.reason));
  });

  window.Module = {
    canvas: canvas,
    // main starts once the files are in place, with the address's options as its arguments.
    noInitialRun: true,
    print: function (text) { page.say(text, false); },
    printErr: function (text) { console.warn(text); },
    preRun: [function () {
      Module.addRunDependency('four-figures-data');
      loadFiles().then(function (args) {
        page.arguments = args;
        Module.removeRunDependency('four-figures-data');
      }, function (error) {
        failed(error.message);
      });
    }],
    onRuntimeInitialized: function () {
      Module.callMain(page.arguments);
      // main has come back without handing the game to the browser's frames: start-up stopped.
      if (!page.loopRunning && !page.ended) failed('The game stopped while starting.');
      else if (page.recordingPath && page.loopRunning) document.getElementById('save').style.display = 'block';
    },
    onAbort: function (what) {
      failed('The game stopped on a fault: ' + what);
    },
    ffPage: page,
  };

  var script = document.createElement('script');
  script.src = 'game.js';
  script.onerror = function () { failed('game.js is missing from the server.'); };
  document.body.appendChild(script);
})();
