"""Drives the browser build of the game in a real headless Chromium through Selenium (Debian's
chromium, chromium-driver and python3-selenium; run with Debian's own /usr/bin/python3).

A Site serves a copy of the page's folder on 127.0.0.1 with Python's own server, so a case may
take a file away or spoil one; a Browser is one Chromium at a set size in device pixels.
"""

import base64
import functools
import http.server
import os
import shutil
import socketserver
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

# The checks and waits of the desktop game's end-to-end harness, so that both suites fail alike.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from harness import Failure, check, wait_until  # noqa: E402,F401

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class Site:
    """A private copy of the built page, served until close()."""

    def __init__(self, built):
        self.folder = tempfile.mkdtemp(prefix="ff-web-site-")
        shutil.copytree(built, self.folder, dirs_exist_ok=True)
        handler = functools.partial(_QuietHandler, directory=self.folder)
        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def path(self, name):
        return os.path.join(self.folder, name)

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Browser:
    """One headless Chromium whose page is exactly width x height device pixels."""

    def __init__(self, width=1280, height=720, extra_args=()):
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--disable-gpu", "--hide-scrollbars", "--mute-audio",
                         "--no-first-run", "--disable-extensions", f"--window-size={width},{height}",
                         *extra_args):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.size(width, height)

    def size(self, width, height):
        # The page's own size, whatever the window's frame would take.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def before_page(self, script):
        """Runs `script` in every page before the page's own scripts."""
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": script})

    def open(self, url):
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def lines(self):
        return self.js("return window.fourFigures ? window.fourFigures.lines.slice() : []")

    def console(self):
        return self.driver.get_log("browser")

    def wait_line(self, pattern, timeout):
        import re
        compiled = re.compile(pattern)
        return wait_until(f"a line matching {pattern!r} (lines so far: {self.lines()[-5:]})",
                          lambda: next((line for line in self.lines() if compiled.fullmatch(line)), None), timeout)

    def wait_playing(self, timeout=30):
        """Until the game's frame loop runs and has drawn a picture."""
        wait_until("the game's frame loop", lambda: self.js(
            "var f = window.fourFigures; return f && f.loopRunning && f.frames > 2"), timeout)

    def message(self):
        """The page's message to the player, or None when it shows none."""
        return self.js("var m = document.getElementById('message');"
                       "return m && getComputedStyle(m).display !== 'none' ? m.innerText : null")

    def key_down(self, key):
        ActionChains(self.driver).key_down(key).perform()

    def key_up(self, key):
        ActionChains(self.driver).key_up(key).perform()

    def press(self, key):
        ActionChains(self.driver).send_keys(key).perform()

    def canvas_pixels(self):
        """The canvas as (width, height, RGB bytes)."""
        width, height, data = self.js(
            "var c = document.getElementById('game'), x = c.getContext('2d');"
            "var d = x.getImageData(0, 0, c.width, c.height).data, rgb = new Uint8Array(c.width * c.height * 3);"
            "for (var i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i+1]; rgb[j++] = d[i+2]; }"
            "var s = ''; for (var k = 0; k < rgb.length; k += 32768)"
            "  s += String.fromCharCode.apply(null, rgb.subarray(k, k + 32768));"
            "return [c.width, c.height, btoa(s)];")
        return width, height, base64.b64decode(data)

    def screenshot_png(self):
        return self.driver.get_screenshot_as_png()

    def close(self):
        try:
            self.driver.quit()
        except Exception:  # a browser that died already needs no quitting
            pass


__all__ = ["Browser", "Site", "Failure", "check", "wait_until", "Keys"]
