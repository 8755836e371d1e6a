#!/usr/bin/python3
"""The developer tools from a real keyboard. The program plays the sample bot match in a window on an
Xvfb of the test's own, with its debug server and the graphics debug mode's command-line mesh
(-mesh, -anim); the developer keys are pressed as physical keys through the X server's test
extension (what a person's keyboard sends), and the X server's screen is read back (x_screen_grab):
- F3 enables the graphics debug mode, '=' loads the mesh (the program says what it selected) and
  '6' shows its skeleton: its blue bones appear on screen;
- F3 again ends it and F4 enables the physics debug mode: its camera shows the bodies' blue volumes
  and the debug desktop's dark outline across the top, and Page Up, held, flies it (the picture
  moves);
- the console tool's remote log (quillbrawler_dbg -log) carries the engine's log lines, the mesh's
  among them; its "Quit" ends the program with status 0.
Usage: dev_keys_program.py <quillbrawler> <quillbrawler_dbg> <x_screen_grab> <GameApp.cfg>"""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from level_banner_program import start_x_server
from running_program import RunningProgram, fail

SECRET = "quills-at-the-keys"
MESH = "data/models/quill_fighter.bin"
ANIM = "data/animations/quill/idle_a.bin"


class Keyboard:
    """Physical key presses and pointer moves through the X server's test extension."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            fail("the test could not open the X display %s" % display)

    def point(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XFlush(self.display)

    def key(self, name, hold=0.15):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        if not code:
            fail("the X server has no key for %s" % name)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XFlush(self.display)
        time.sleep(hold)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)
        # Frames go by between keys: each press is its own.
        time.sleep(0.4)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def grab(tool, display, path):
    done = subprocess.run([tool, path], env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        fail("the X server's screen could not be read", done.stdout)
    data = open(path, "rb").read()
    width, height = struct.unpack("<HH", data[12:16])
    size, start = data[16] // 8, 18 + data[0]
    return width, height, [(data[p + 2], data[p + 1], data[p]) for p in range(start, start + width * height * size, size)]


def count(pixels, test):
    return sum(1 for p in pixels if test(p))


def pure(channel):
    """A saturated red, green or blue: the debug drawer's colours, not the arena's or the menus'."""
    def test(p):
        return p[channel] >= 160 and all(p[c] <= 70 for c in range(3) if c != channel)
    return test


def changed(a, b):
    return sum(1 for p, q in zip(a, b) if max(abs(p[i] - q[i]) for i in range(3)) > 40)


def darkest_row(pixels, width):
    """The most nearly black pixels of one row among the top 48: the debug desktop's outline."""
    return max(sum(1 for x in range(width) if max(pixels[y * width + x]) < 40) for y in range(48))


def settle(tool, display, work, name, seconds=2.0):
    """The screen once the frames after a key have been drawn."""
    time.sleep(seconds)
    return grab(tool, display, os.path.join(work, name + ".tga"))[2]


def main():
    program, console, screen_tool, sample = sys.argv[1:5]
    if not shutil.which("Xvfb"):
        print("Xvfb is not installed: the windowed run is skipped")
        print("PASS")
        return
    work = tempfile.mkdtemp(prefix="qb_dev_keys_")
    config = os.path.join(work, "GameApp.cfg")
    text = open(sample, encoding="utf-8").read().rstrip()
    if not text.endswith("}"):
        fail("the sample configuration does not end with a dictionary")
    with open(config, "w", encoding="utf-8") as out:
        # "Publish" 0: the multicast announcement would leave 127.0.0.1.
        out.write(text[:-1] + '  .Dbg_Server { .PublishName "keys" .Publish 0 .Secret "%s" '
                  '.Services { .Command { .Enabled 1 } } }\n}\n' % SECRET)
    save, cache, home = (os.path.join(work, n) for n in ("save", "cache", "home"))
    for folder in (save, cache, home):
        os.makedirs(folder)
    server, display = start_x_server()
    keys = None
    run = None
    try:
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = dict(os.environ, DISPLAY=display, QOZ_SAVE_DIR=save + "/", QOZ_CACHE_DIR=cache, XDG_DATA_HOME=home,
                   ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")
        run = RunningProgram([program, "-cfg", config, "-DbgPort", "0", "-GameStates", "deathmatch.states",
                              "-mesh", MESH, "-anim", ANIM], env)
        port = run.wait_for(r"debug server on 127\.0\.0\.1:(\d+)", "where its debug server listens", 120).group(1)
        run.wait_for(r"SDL2 window", "that it opened its window", 120)
        run.wait_for(r'entered state "match"', "that the bot match began", 240)
        # The arena's first frames drawn.
        time.sleep(5)
        keys = Keyboard(display)
        # The window is centred on the 1280 x 720 screen; the keyboard follows the pointer there.
        keys.point(640, 360)
        match = settle(screen_tool, display, work, "match", 1.0)
        width = grab(screen_tool, display, os.path.join(work, "size.tga"))[0]

        keys.key("F3")
        keys.key("equal")
        selected = run.wait_for(r'GfxDebug: -mesh "%s" with -anim %s selected "([^"]+)"' % (MESH, ANIM),
                                "that '=' loaded the mesh", 60).group(1)
        loaded = settle(screen_tool, display, work, "mesh")
        keys.key("6")
        skeleton = settle(screen_tool, display, work, "skeleton")
        blue = (count(loaded, pure(2)), count(skeleton, pure(2)))
        print("graphics debug mode: selected %s; blue pixels %d before '6', %d after" % (selected, blue[0], blue[1]))
        if blue[1] < blue[0] + 100:
            fail("'6' showed no skeleton on screen", run.output())

        keys.key("F3")
        keys.key("F4")
        axes = settle(screen_tool, display, work, "physics")
        volumes = (count(match, pure(2)), count(axes, pure(2)))
        outline = (darkest_row(match, width), darkest_row(axes, width))
        print("physics debug mode: blue pixels %d in the match, %d in the mode; darkest top row %d -> %d of %d"
              % (volumes + outline + (width,)))
        if volumes[1] < volumes[0] + 1000 or outline[1] < width * 8 // 10 or outline[0] >= width * 8 // 10:
            fail("F4 did not show the physics debug view and its desktop", run.output())
        keys.key("Prior", hold=1.5)
        flown = settle(screen_tool, display, work, "flown")
        moved = changed(axes, flown)
        print("physics debug mode: %d pixels changed after Page Up was held" % moved)
        if moved < len(axes) // 20:
            fail("holding Page Up did not fly the physics debug mode's camera", run.output())
        keys.key("F4")

        logged = subprocess.run([console, "-host", "127.0.0.1", "-port", port, "-secret", SECRET, "-log", "help"],
                                capture_output=True, text=True, timeout=60)
        print("$ quillbrawler_dbg -log help -> %d\n%s" % (logged.returncode, logged.stdout[-3000:]))
        if logged.returncode != 0:
            fail("the console tool ended with %d" % logged.returncode, logged.stderr)
        if 'log gut: GfxDebug: -mesh "%s"' % MESH not in logged.stdout:
            fail("the remote log did not carry the graphics debug mode's line", logged.stdout)
        quit_run = subprocess.run([console, "-host", "127.0.0.1", "-port", port, "-secret", SECRET, "Quit"],
                                  capture_output=True, text=True, timeout=60)
        status = run.wait_end("after Quit", 120)
        if status != 0:
            fail("the program ended with %d after Quit (tool %d)" % (status, quit_run.returncode), run.output())
    finally:
        if keys:
            keys.close()
        if run and run.run.poll() is None:
            run.run.kill()
        server.terminate()
        server.wait(30)
    shutil.rmtree(work, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
