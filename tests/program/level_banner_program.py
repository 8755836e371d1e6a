#!/usr/bin/python3
"""A level gained in the bot match shows its banner. "Bea" (written by the game suite) is one
experience point short of level 2; her first points of the seeded match (a run of a few hundred
ticks) make the level, and the notifications module shows "Level 2 reached!" at once, in
the match: the program prints the banner as it starts, and its frames have the banner's green face
with its light text at the top left while it stays, and not once it has slid out.
Headless, the bots' AI plays the local player and makes the kill. In a window (on an Xvfb of the
test's own, where Xvfb is installed) the local player is the person at the keys, so the run makes her kill through
the developer console (-ScriptCommand: "Damage" on the first bot, slot 2 of the match's entity ids,
for more than its life); while the banner stays, the X server's screen is read (x_screen_grab): the
window shows its face and text.
Usage: level_banner_program.py <quillbrawler> <test_game_app> <x_screen_grab>"""
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from running_program import RunningProgram, fail

BANNER = 'quillbrawler: notification banner 2 "Level 2 reached!"'
# The banner's face (data/gui/ui/notification.ui), blended over the arena at 235 of 255.
FACE = (40, 90, 60)
# Ticks into the match at which frames are read. The first kill (within the first 100 ticks of the
# seeded match headless, at tick 60 in the window) makes the level and also completes sample
# achievements, whose banners share the queue with the level's: each stays 2500 ms and slides out in
# 400 ms, one after the other. Frames every 50 ticks catch a banner with its text while it stays;
# by the last every banner has gone.
SHOWN = tuple(range(150, 1300, 50))
GONE = 1600
# Where the banner's text runs in the 480 by 320 reference view (the banner is 8, 40 to 208, 84):
# between the match log's first two lines, which the banner covers while it stays (the log's lines,
# with the players' names, run as wide as the banner).
TEXT_RECT = (60, 55, 200, 69)
# The window's kill: the first bot's entity (the local player holds slot 1).
KILL = "Match,60,Damage .entity 536870912 .amount 100000"


def read_tga(path):
    data = open(path, "rb").read()
    if len(data) < 18 or data[2] != 2 or data[16] not in (24, 32):
        fail("the program's frame is not an uncompressed true-colour TGA")
    width, height = struct.unpack("<HH", data[12:16])
    size, start, top_first = data[16] // 8, 18 + data[0], bool(data[17] & 0x20)
    return width, height, size, start, top_first, data


def face_pixels(path):
    """How many pixels of the frame's top-left quarter are the banner's face, and how many where its
    text runs are light."""
    width, height, size, start, top_first, data = read_tga(path)
    x0, y0 = TEXT_RECT[0] * width // 480, TEXT_RECT[1] * height // 320
    x1, y1 = TEXT_RECT[2] * width // 480, TEXT_RECT[3] * height // 320
    count = text = 0
    for y in range(height // 2):
        row = y if top_first else height - 1 - y
        base = start + row * width * size
        for x in range(width // 2):
            p = base + x * size
            r, g, b = data[p + 2], data[p + 1], data[p]
            if abs(r - FACE[0]) <= 14 and abs(g - FACE[1]) <= 14 and abs(b - FACE[2]) <= 14:
                count += 1
            elif x0 <= x < x1 and y0 <= y < y1 and min(r, g, b) >= 190:
                text += 1
    return width * height, count, text


def seen_on_screen(grab, run, work, display):
    """Reads the X server's screen (x_screen_grab) from the banner's line on, until a grab shows the
    banner's face and text or the run ends: what the window showed, not a frame drawn for a file."""
    run.wait_for(re.escape(BANNER), "the level's banner", 600)
    shot = os.path.join(work, "screen.tga")
    best = (0, 0)
    deadline = time.time() + 120
    while time.time() < deadline and run.run.poll() is None:
        grabbed = subprocess.run([grab, shot], env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        if grabbed.returncode != 0:
            fail("the X server's screen could not be read", grabbed.stdout)
        total, face, text = face_pixels(shot)
        best = max(best, (face, text))
        if face >= total // 100 and text >= total // 4000:
            return face, text
        time.sleep(0.05)
    fail("the window never showed the banner with its text (at best %d pixels of its face, %d of text)" % best,
         run.output())


def run(program, game_app, work, name, options, extra_env, screen=None):
    """screen: (x_screen_grab, display) to read the X server's screen while the banner stays."""
    save, cache = os.path.join(work, name, "save"), os.path.join(work, name, "cache")
    os.makedirs(save)
    os.makedirs(cache)
    env = dict(os.environ, QOZ_PROFILE_OUT=save)
    written = subprocess.run([game_app, "--gtest_also_run_disabled_tests",
                              "--gtest_filter=ProfilesModuleTest.DISABLED_WriteBeaForTheProgram"],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if written.returncode != 0:
        fail("Bea's profile could not be written", written.stdout)
    env = dict(os.environ, QOZ_SAVE_DIR=save, QOZ_CACHE_DIR=cache, **extra_env)
    frame = os.path.join(work, name, "match.tga")
    argv = [program] + options + ["-frames", "4000", "-seed", "7", "-ActiveProfile", "Bea", "-GameStates",
                                  "deathmatch.states", "-FrameDump", "Match,%s,%s" % (":".join(str(t) for t in SHOWN + (GONE,)), frame)]
    running = RunningProgram(argv, env)
    on_screen = seen_on_screen(screen[0], running, os.path.join(work, name), screen[1]) if screen else None
    status = running.wait_end("at its last frame", 1500)
    output = running.output()
    print(output)
    if status != 0:
        fail("the %s run ended with status %d" % (name, status), output)
    if BANNER not in output:
        fail("the %s run did not show the level's banner in its match" % name, output)
    if len(re.findall(re.escape(BANNER), output)) != 1:
        fail("the %s run showed the level's banner more than once" % name, output)
    if on_screen:
        print("%s: the X server's screen showed %d pixels of the banner's face, %d of its text" % (name, *on_screen))
    # The level's banner is the frame where its face shows the most (the match log's lines, with the
    # players' names, are light text too, so the most text can be a frame without any banner).
    shown_total, shown, text = max((face_pixels(frame.replace(".tga", "-%d.tga" % t)) for t in SHOWN),
                                   key=lambda counts: (counts[1], counts[2]))
    _, gone, text_gone = face_pixels(frame.replace(".tga", "-%d.tga" % GONE))
    print("%s: banner face pixels %d while shown, %d after; text pixels %d while shown, %d after"
          % (name, shown, gone, text, text_gone))
    # The banner is 200 by 44 of a 480 by 320 reference view: some 5% of the frame, of which the match
    # log's lines under it (the players' names) take their share.
    if shown < shown_total // 200 or gone * 10 > shown:
        fail("the %s run's frames do not show the banner (%d pixels of its face while shown, %d after)"
             % (name, shown, gone), output)
    # "Level 2 reached!" in light glyphs covers a few hundred pixels at the least, several times what
    # the match log's lines (players' names in light text) put there once the banner has gone.
    if text < shown_total // 4000 or text_gone * 3 > text:
        fail("the %s run's banner shows no text (%d light pixels where it runs, %d once gone)"
             % (name, text, text_gone), output)
    return output


def start_x_server():
    """An Xvfb of the test's own (1280 x 720, 24 bits): its process and display name."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    ready, _, _ = select.select([read], [], [], 30)
    while ready:
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
        if number.endswith(b"\n"):
            break
        ready, _, _ = select.select([read], [], [], 30)
    os.close(read)
    if not number.strip().isdigit():
        server.kill()
        fail("Xvfb did not start")
    return server, ":" + number.strip().decode()


def main():
    program, game_app, grab = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="qb_level_banner_")
    run(program, game_app, work, "headless", ["-headless"], {})
    if shutil.which("Xvfb"):
        server, display = start_x_server()
        try:
            # The X client libraries keep blocks of their own to the end: the leak check is the headless run's.
            asan = os.environ.get("ASAN_OPTIONS", "")
            output = run(program, game_app, work, "window", ["-ScriptCommand", KILL],
                         {"DISPLAY": display, "ASAN_OPTIONS": (asan + ":" if asan else "") + "detect_leaks=0"},
                         (grab, display))
        finally:
            server.terminate()
            server.wait(30)
        if "quillbrawler: SDL2 window" not in output:
            fail("the window run did not open a window", output)
        if "dealt 100000 damage to entity 536870912" not in output:
            fail("the window run's developer console did not make the kill", output)
    else:
        print("Xvfb is not installed: the window run is skipped")
    shutil.rmtree(work, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
