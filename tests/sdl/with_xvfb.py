"""Runs a command in a private Xvfb of the given size: with_xvfb.py WIDTHxHEIGHT COMMAND...
Xvfb picks a free display number itself (-displayfd), so runs side by side never meet."""

import os
import select
import shutil
import subprocess
import sys
import tempfile


def main():
    size, command = sys.argv[1], sys.argv[2:]
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24",
                               "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 15)
            chunk = os.read(read_end, 32) if ready else b""
            if not chunk:
                print("Xvfb did not start", file=sys.stderr)
                return 1
            number += chunk
        env = dict(os.environ, DISPLAY=":" + number.decode().strip())
        env.pop("XAUTHORITY", None)
        # A folder of the run's own for the pictures a test writes: runs side by side on one machine
        # must not read back each other's files.
        scratch = tempfile.mkdtemp(prefix="ff_sdl_")
        env["TEST_TMPDIR"] = scratch + "/"
        try:
            return subprocess.run(command, env=env, stdin=subprocess.DEVNULL).returncode
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    finally:
        os.close(read_end)
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
