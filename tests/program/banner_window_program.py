#!/usr/bin/python3
"""A level gained in the bot match shows its banner after the match, in a window under Xvfb: Bea
(99 XP, one short of level 2, written by the game suite) plays the seeded match; when the results pay
her, the program prints the level's banner as the notifications module starts it, and the frame it
dumps in "results" shows the banner's green panel at its rest place in the upper left of the screen.
Usage: banner_window_program.py <quillbrawler> <test_game_app>"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from running_program import RunningProgram, fail

BANNER = r'^quillbrawler: notification banner 2 "Level 2 reached!"$'


def read_tga(path):
    with open(path, "rb") as f:
        data = f.read()
    id_length, kind = data[0], data[2]
    width, height, bits, descriptor = struct.unpack("<HHBB", data[12:18])
    if kind != 2 or bits not in (24, 32):
        fail("the frame is not an uncompressed true-colour TGA (type %d, %d bits)" % (kind, bits))
    step = bits // 8
    pixels = data[18 + id_length:]
    top_first = (descriptor & 0x20) != 0

    def at(x, y):
        row = y if top_first else height - 1 - y
        i = (row * width + x) * step
        return pixels[i + 2], pixels[i + 1], pixels[i]

    return width, height, at


def main():
    program, suite = sys.argv[1], sys.argv[2]
    if shutil.which("xvfb-run") is None:
        print("SKIP: xvfb-run is not installed")
        return
    work = tempfile.mkdtemp(prefix="qb_banner_")
    save = os.path.join(work, "save")
    os.makedirs(save)
    written = subprocess.run([suite, "--gtest_also_run_disabled_tests",
                              "--gtest_filter=ProfilesModuleTest.DISABLED_WriteBeaForTheProgram"],
                             env=dict(os.environ, QOZ_PROFILE_OUT=save), capture_output=True, text=True)
    if written.returncode != 0:
        fail("Bea's profile could not be written", written.stdout + written.stderr)
    frame = os.path.join(work, "results.tga")
    asan = os.environ.get("ASAN_OPTIONS", "")
    # The X client libraries keep blocks of their own to the end: the leak check is the headless runs'.
    env = dict(os.environ, QOZ_SAVE_DIR=save + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/",
               ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")
    run = RunningProgram(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", program, "-frames", "30000", "-seed", "7",
                          "-ActiveProfile", "Bea", "-GameStates", "deathmatch.states",
                          "-FrameDump", "results,60," + frame], env)
    run.wait_for(r"^quillbrawler: SDL2 window", "that it opened a window", 120)
    run.wait_for(BANNER, "the level's banner after the match", 900)
    run.wait_for(r"^quillbrawler: frame written to ", "that it wrote the results' frame", 120)
    run.terminate()
    output = run.output()
    print(output)
    width, height, at = read_tga(frame)
    shutil.rmtree(work, ignore_errors=True)
    # The layout is 480 x 320 wide; its panel rests at (8, 40), 200 x 44: the upper left sixth of the
    # frame holds its green.
    green = 0
    for y in range(0, height // 3):
        for x in range(0, width // 2):
            r, g, b = at(x, y)
            if abs(r - 40) <= 25 and abs(g - 90) <= 25 and abs(b - 60) <= 25:
                green += 1
    print("banner pixels: %d of a %dx%d frame" % (green, width, height))
    if green < 2000:
        fail("the results' frame shows no banner (%d green pixels)" % green, output)
    if re.search(r"Sanitizer", output):
        fail("the sanitizers spoke", output)
    print("PASS")


if __name__ == "__main__":
    main()
