"""Drives the built game in a real X server: a private Xvfb, real key presses through xdotool,
screenshots read back with xwd, and the sound the game mixed read back from SDL's disk driver.

Standard library only. Every process started here is ended by Session.close(), and also dies with
this process if it is killed outright (PR_SET_PDEATHSIG), so a timed-out test leaves nothing behind.
"""

import array
import ctypes
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import zlib

GAME_TITLE = "Four Figures"
AUDIO_RATE = 44100


class Failure(Exception):
    """A check that did not hold; the message says what was seen."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, probe, timeout, interval=0.05):
    """Calls probe() until it gives a true value, and gives that value; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


try:
    _LIBC = ctypes.CDLL("libc.so.6", use_errno=True)
except OSError:
    _LIBC = None


def _die_with_parent():
    # Runs in the child before exec: it gets SIGKILL when the harness goes, however the harness goes.
    if _LIBC is not None:
        _LIBC.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def tool(name):
    """The path of a program the harness needs, or a clear failure."""
    # ImageMagick proper lives in /usr/bin; a wrapper of the same name may come first on PATH.
    for candidate in (f"/usr/bin/{name}", shutil.which(name)):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise Failure(f"'{name}' is missing: install the packages in scripts/deps.sh (./test.sh does)")


def end_process(process, grace=3.0):
    """Ends a child that is still running: SIGTERM, then SIGKILL after `grace` seconds."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# --- Pictures ------------------------------------------------------------------------------------

class Image:
    """An RGB picture: width, height and packed 8-bit RGB rows; for a picture file with transparency
    also `opaque`, one byte a pixel, 1 where the picture covers what is behind it wholly."""

    def __init__(self, width, height, rgb, opaque=None):
        self.width, self.height, self.rgb, self.opaque = width, height, rgb, opaque

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        return self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]

    def crop(self, x, y, width, height):
        rows = [self.row(yy, x, x + width) for yy in range(y, y + height)]
        opaque = None
        if self.opaque is not None:
            opaque = b"".join(self.opaque[yy * self.width + x:yy * self.width + x + width]
                              for yy in range(y, y + height))
        return Image(width, height, b"".join(rows), opaque)

    def same_as(self, other):
        return self.width == other.width and self.height == other.height and self.rgb == other.rgb

    def save_png(self, path):
        raw = b"".join(b"\0" + self.row(y) for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                      + chunk(b"IEND", b""))


def load_picture(path):
    """A picture file decoded by ImageMagick. Where it has transparency, only its opaque pixels are
    compared with the screen: what shows through the rest depends on what lies behind."""
    pam = subprocess.run([tool("convert"), path, "-depth", "8", "pam:-"],
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout
    header_end = pam.find(b"ENDHDR\n")
    check(pam.startswith(b"P7") and header_end > 0, f"ImageMagick gave no picture for {path}")
    header = dict(line.split(b" ", 1) for line in pam[3:header_end].splitlines() if b" " in line)
    width, height, depth = int(header[b"WIDTH"]), int(header[b"HEIGHT"]), int(header[b"DEPTH"])
    data = pam[header_end + 7:header_end + 7 + width * height * depth]
    check(depth in (3, 4), f"{path} has {depth} channels")
    if depth == 3:
        return Image(width, height, data)
    rgb = bytearray(width * height * 3)
    for channel in range(3):
        rgb[channel::3] = data[channel::4]
    return Image(width, height, bytes(rgb), bytes(1 if a == 255 else 0 for a in data[3::4]))


def difference(shot, picture, x, y, step=1):
    """Mean absolute difference per channel between `picture` and the part of `shot` at (x, y), over every
    `step`-th row and column that lies on the screen."""
    total = count = 0
    for py in range(0, picture.height, step):
        sy = y + py
        if not 0 <= sy < shot.height:
            continue
        px0, px1 = max(0, -x), min(picture.width, shot.width - x)
        if px0 >= px1:
            continue
        a = shot.row(sy, x + px0, x + px1)
        b = picture.row(py, px0, px1)
        if picture.opaque is None:
            for channel in range(3):
                sa, sb = a[channel::3 * step], b[channel::3 * step]
                total += sum(abs(p - q) for p, q in zip(sa, sb))
                count += len(sa)
            continue
        mask = picture.opaque[py * picture.width + px0:py * picture.width + px1]
        for i in range(0, len(mask), step):
            if mask[i]:
                j = 3 * i
                total += abs(a[j] - b[j]) + abs(a[j + 1] - b[j + 1]) + abs(a[j + 2] - b[j + 2])
                count += 3
    check(count, "the picture lies wholly off the screen, or has no opaque pixel there")
    return total / count


def ink_box(shot, x0, y0, x1, y1, colour=(255, 255, 255), tolerance=40):
    """The box (left, top, right, bottom) of the pixels near `colour` in the region, or None."""
    left = top = right = bottom = None
    for y in range(y0, y1):
        row = shot.row(y, x0, x1)
        hits = [i for i in range(0, len(row), 3)
                if abs(row[i] - colour[0]) <= tolerance and abs(row[i + 1] - colour[1]) <= tolerance
                and abs(row[i + 2] - colour[2]) <= tolerance]
        if hits:
            top = y if top is None else top
            bottom = y
            lo, hi = x0 + hits[0] // 3, x0 + hits[-1] // 3
            left = lo if left is None else min(left, lo)
            right = hi if right is None else max(right, hi)
    return None if top is None else (left, top, right, bottom)


def ink_rows(shot, x0, y0, x1, y1, colour=(255, 255, 255), tolerance=40):
    """For each row of the region, whether it holds a pixel near `colour`."""
    rows = []
    for y in range(y0, y1):
        row = shot.row(y, x0, x1)
        rows.append(any(abs(row[i] - colour[0]) <= tolerance and abs(row[i + 1] - colour[1]) <= tolerance
                        and abs(row[i + 2] - colour[2]) <= tolerance for i in range(0, len(row), 3)))
    return rows


def text_lines(shot, x0, y0, x1, y1, colour=(255, 255, 255)):
    """The vertical centres of the runs of rows that hold text ink in the region, top to bottom."""
    centres, start = [], None
    for i, inked in enumerate(ink_rows(shot, x0, y0, x1, y1, colour) + [False]):
        if inked and start is None:
            start = i
        elif not inked and start is not None:
            centres.append(y0 + (start + i - 1) / 2)
            start = None
    return centres


def colour_count(shot, colour, step=4):
    """How many pixels of an every-`step`-pixel grid have exactly `colour`."""
    r, g, b = colour
    hits = 0
    for y in range(0, shot.height, step):
        row = shot.row(y)
        hits += sum(1 for i in range(0, len(row), 3 * step) if row[i] == r and row[i + 1] == g and row[i + 2] == b)
    return hits


# --- Sound ---------------------------------------------------------------------------------------
# The game mixes in 32-bit float, stereo, and the disk driver writes exactly that. Levels are given in
# 16-bit steps (full scale 32768), the units a sound card plays.

AUDIO_FRAME_BYTES = 8
FULL_SCALE = 32768


def audio_samples(path, start_seconds=0.0, end_seconds=None):
    """The samples of a span of the disk driver's output, interleaved, as written: full scale is 1.0
    (None when the span is not written)."""
    try:
        size = os.path.getsize(path)
    except OSError:
        return None
    size -= size % AUDIO_FRAME_BYTES  # the driver may be half way through a write
    first = int(start_seconds * AUDIO_RATE) * AUDIO_FRAME_BYTES
    last = size if end_seconds is None else int(end_seconds * AUDIO_RATE) * AUDIO_FRAME_BYTES
    if first < 0 or last > size or first >= last:
        return None
    with open(path, "rb") as f:
        f.seek(first)
        samples = array.array("f")
        samples.frombytes(f.read(last - first))
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def audio_peak(path, start_seconds=0.0, end_seconds=None):
    """The largest absolute sample in a span, in 16-bit steps (None when the span is not written)."""
    samples = audio_samples(path, start_seconds, end_seconds)
    return None if samples is None else max(max(samples), -min(samples)) * FULL_SCALE


def audio_seconds(path):
    try:
        return os.path.getsize(path) / (AUDIO_RATE * AUDIO_FRAME_BYTES)
    except OSError:
        return 0.0


# --- The X server and the game -------------------------------------------------------------------

class Display:
    """A private Xvfb at the given size. Xvfb picks a free display number itself (-displayfd), so cases
    running side by side never meet."""

    def __init__(self, width, height, log_path):
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        with open(log_path, "wb") as log:
            # The -ar* options stop Xvfb's auto-repeat: a held key sends one press. Without -noreset the
            # server starts afresh whenever its last client leaves, and forgets the root colour.
            self.process = subprocess.Popen(
                [tool("Xvfb"), "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset", "-ardelay", "60000", "-arinterval", "60000"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                preexec_fn=_die_with_parent)
        os.close(write_end)
        try:
            self._connect(read_end, log_path)
        except BaseException:
            end_process(self.process)
            raise

    def _connect(self, read_end, log_path):
        try:
            number = b""
            deadline = time.monotonic() + 15
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_end, 32) if ready else b""
                if not chunk:
                    raise Failure(f"Xvfb did not start (see {log_path})")
                number += chunk
        finally:
            os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("XAUTHORITY", None)
        # A root colour the game never draws: any of it left on screen is screen the game did not cover.
        self.run("xsetroot", "-solid", "#ff00ff")

    def run(self, program, *args, timeout=10):
        result = subprocess.run([tool(program), *args], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        if result.returncode != 0:
            raise Failure(f"{program} {' '.join(args)} failed: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode(errors="replace")

    def screenshot(self):
        data = subprocess.run([tool("xwd"), "-root", "-silent"], env=self.env, check=True, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20).stdout
        return parse_xwd(data)

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def key_down(self, key):
        self.run("xdotool", "keydown", key)

    def key_up(self, key):
        self.run("xdotool", "keyup", key)

    def windows(self):
        """The ids of the mapped windows of the games this process started. Only our own count: on a
        machine where many tests run side by side, a window of another test's game, or one a game
        that has ended leaves until the server notices, says nothing about this case."""
        result = subprocess.run([tool("xdotool"), "search", "--onlyvisible", "--name", f"^{GAME_TITLE}$"],
                                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=10)
        return [window for window in result.stdout.decode().split() if self._ours(window)]

    def _ours(self, window):
        owner = subprocess.run([tool("xdotool"), "getwindowpid", window], env=self.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10).stdout.decode().strip()
        if not owner.isdigit():
            return True  # a window that names no process is taken as ours
        try:
            with open(f"/proc/{owner}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            return False  # its process has ended
        return parent == os.getpid()

    def geometry(self, window):
        values = dict(line.split("=", 1) for line in
                      self.run("xdotool", "getwindowgeometry", "--shell", window).split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def kill_keeping_number(self):
        """Kills the server at once but keeps its display number taken until close(): a game that
        is still trying to connect (it tries again for a moment when refused) must not reach the
        server of another test that Xvfb's -displayfd would give the freed number to."""
        number = self.name[1:]
        self._held_lock = f"/tmp/.X{number}-lock"
        # A lock naming a live process keeps every Xvfb off the number; this one is the harness.
        with open(self._held_lock, "w") as lock:
            lock.write("%10d\n" % os.getpid())
        self.process.kill()
        self.process.wait()

    def close(self):
        end_process(self.process)
        held = getattr(self, "_held_lock", None)
        if held:
            for path in (held, "/tmp/.X11-unix/X" + self.name[1:]):
                try:
                    os.remove(path)
                except FileNotFoundError:
                    pass
            self._held_lock = None


def parse_xwd(data):
    """An Image from xwd's dump of a 24-bit TrueColor screen (32 bits a pixel)."""
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask, colours = fields[14], fields[15], fields[16], fields[19]
    # Usually 32 bits a pixel; with windows of several visuals on screen xwd packs 24 into padded lines.
    size = bits_per_pixel // 8
    check(size in (3, 4), f"xwd gave {bits_per_pixel} bits a pixel")
    check(bytes_per_line >= width * size, f"xwd's lines of {bytes_per_line} bytes are too short for {width} pixels")
    pixels = data[header_size + 12 * colours:]

    def offset(mask):
        shift = {0xFF: 0, 0xFF00: 1, 0xFF0000: 2, 0xFF000000: 3}[mask]
        return shift if byte_order == 0 else size - 1 - shift

    if bytes_per_line != width * size:
        pixels = b"".join(pixels[y * bytes_per_line:y * bytes_per_line + width * size] for y in range(height))
    check(len(pixels) >= width * height * size, "xwd's picture is cut short")
    rgb = bytearray(width * height * 3)
    for channel, mask in enumerate((red_mask, green_mask, blue_mask)):
        rgb[channel::3] = pixels[offset(mask):width * height * size:size]
    return Image(width, height, bytes(rgb))


class Game:
    """One run of the game's executable, its standard output read line by line as it comes."""

    def __init__(self, folder, display=None, audio="disk", audio_file=None, stdin=subprocess.DEVNULL,
                 log_dir=None, args=(), env_changes=None):
        env = dict(display.env if display else os.environ)
        for name in ("SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"):
            env.pop(name, None)
        if display is None:
            env.pop("DISPLAY", None)
        env.update(env_changes or {})
        env["SDL_AUDIODRIVER"] = audio
        if audio == "disk":
            env["SDL_DISKAUDIOFILE"] = audio_file
        self.audio_file = audio_file
        self.log_dir = log_dir
        self.lines = []     # (monotonic time, line) for each finished line
        self.partial = b""  # what follows the last line break, such as a prompt
        self.stderr = b""
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        # Started from outside its folder: the game must find its files by its own location.
        self.process = subprocess.Popen([os.path.join(folder, "four-figures"), *args], cwd=os.path.dirname(folder),
                                        env=env, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=_die_with_parent)
        self._readers = [threading.Thread(target=self._read_stdout, daemon=True),
                         threading.Thread(target=self._read_stderr, daemon=True)]
        for reader in self._readers:
            reader.start()

    def _read_stdout(self):
        stream = self.process.stdout
        while True:
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                break
            now = time.monotonic()
            with self._changed:
                text = self.partial + chunk
                *complete, self.partial = text.split(b"\n")
                self.lines.extend((now, line.decode(errors="replace")) for line in complete)
                self._changed.notify_all()

    def _read_stderr(self):
        while True:
            chunk = os.read(self.process.stderr.fileno(), 65536)
            if not chunk:
                break
            with self._lock:
                self.stderr += chunk

    def output(self):
        with self._lock:
            return [line for _, line in self.lines]

    def wait_line(self, pattern, timeout, start=0):
        """Waits for a line from index `start` on that matches the regular expression `pattern` in full;
        gives (index, time, line)."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            seen = start
            while True:
                for index in range(seen, len(self.lines)):
                    when, line = self.lines[index]
                    if regex.fullmatch(line):
                        return index, when, line
                seen = len(self.lines)
                left = deadline - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and not self._readers[0].is_alive()):
                    break
                self._changed.wait(min(left, 0.1))
        status = self.process.poll()
        ended = f"; the game ended with status {status}" if status is not None else ""
        raise Failure(f"no line matching {pattern!r} within {timeout:g} s{ended}; its output:\n"
                      + "\n".join(self.output()[-30:]))

    def wait_exit(self, timeout):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game was still running {timeout:g} s later") from None
        for reader in self._readers:
            reader.join(5)
        return status

    def running(self):
        return self.process.poll() is None

    def close(self):
        end_process(self.process)
        for reader in self._readers:
            reader.join(5)
        if self.log_dir:
            with open(os.path.join(self.log_dir, "stdout.txt"), "wb") as f:
                f.write("\n".join(self.output()).encode() + b"\n" + self.partial)
            with open(os.path.join(self.log_dir, "stderr.txt"), "wb") as f:
                f.write(self.stderr)


class Session:
    """What one case owns: a fresh copy of the runtime folder, at most one display and the games it
    starts, and the screenshots it took (written out only when the case fails)."""

    def __init__(self, name, runtime, work_root, artifact_root):
        self.name = name
        self.work = os.path.join(work_root, name)
        self.artifacts = os.path.join(artifact_root, name)
        for path in (self.work, self.artifacts):
            shutil.rmtree(path, ignore_errors=True)
        os.makedirs(self.work)
        check(os.path.isfile(os.path.join(runtime, "four-figures")),
              f"no game in {runtime}: build it first (cmake --build <build folder>)")
        check(os.path.isdir(os.path.join(runtime, "images")) and os.path.isdir(os.path.join(runtime, "sounds")),
              f"{runtime} has no pictures or sounds: configure the build with FF_BUILD_ASSETS=ON")
        self.folder = os.path.join(self.work, "game")
        shutil.copytree(runtime, self.folder, symlinks=True)
        self.audio_file = os.path.join(self.work, "audio.raw")
        self.display = None
        self.games = []
        self.shots = []  # (label, Image), the most recent last

    # The runtime copy.
    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8", newline="") as f:
            f.write(text)

    def remove(self, name):
        target = self.path(name)
        if os.path.isdir(target):
            shutil.rmtree(target)
        else:
            os.remove(target)

    # Processes.
    def open_display(self, width=1280, height=720):
        self.display = Display(width, height, os.path.join(self.work, "xvfb.log"))
        return self.display

    def start_game(self, audio="disk", stdin=subprocess.DEVNULL, args=(), env=None):
        game = Game(self.folder, self.display, audio, self.audio_file, stdin, log_dir=self.work, args=args,
                    env_changes=env)
        self.games.append(game)
        return game

    def screenshot(self, label):
        shot = self.display.screenshot()
        # The latest shot of each label is kept: a wait that polls leaves one picture, not hundreds.
        self.shots = [(old, image) for old, image in self.shots if old != label][-11:] + [(label, shot)]
        return shot

    def wait_screen(self, what, test, timeout=15):
        """Takes screenshots until `test(shot)` holds; gives that shot."""
        return wait_until(what, lambda: (lambda shot: shot if test(shot) else None)(self.screenshot(what)),
                          timeout, interval=0.05)

    def close(self, failed):
        if failed and self.display and self.display.process.poll() is None:
            try:
                self.shots.append(("at the failure", self.display.screenshot()))
            except Exception:  # the report of the failure matters more than the last picture
                pass
        for game in self.games:
            game.close()
        if self.display:
            self.display.close()
        if failed:
            os.makedirs(self.artifacts, exist_ok=True)
            for index, (label, shot) in enumerate(self.shots):
                slug = re.sub(r"[^a-z0-9]+", "-", label.lower()).strip("-")
                shot.save_png(os.path.join(self.artifacts, f"{index:02d}-{slug}.png"))
            for log in ("stdout.txt", "stderr.txt", "xvfb.log"):
                if os.path.exists(os.path.join(self.work, log)):
                    shutil.copy(os.path.join(self.work, log), self.artifacts)
        shutil.rmtree(self.work, ignore_errors=True)
