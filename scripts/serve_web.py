#!/usr/bin/env python3
"""Serves a folder (default build/web/site) on 127.0.0.1 with Python's own server and prints the
address. Only this machine can reach it; Ctrl+C stops it. Usage: serve_web.py [FOLDER] [--port N]."""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile WebAssembly as it arrives only when it comes as application/wasm.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", nargs="?", default="build/web/site")
    parser.add_argument("--port", type=int, default=int(os.environ.get("FF_WEB_PORT", "8000")))
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.folder, "index.html")):
        sys.exit(f"{options.folder} holds no built page: run ./play.sh --web or scripts/build_web.sh")
    handler = functools.partial(Handler, directory=options.folder)
    # The next free port when the chosen one is taken.
    for port in range(options.port, options.port + 20):
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
            break
        except OSError:
            continue
    else:
        sys.exit(f"no free port from {options.port} to {options.port + 19}")
    print(f"Four Figures is at http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops the server)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
