#!/usr/bin/python3
"""A level gained in the bot match shows its banner. "Bea" (written by the game suite) is one
experience point short of level 2; her first points of the seeded match (a run of a few hundred
ticks) make the level, and the notifications module shows "Level 2 reached!" at once, in
the match: the program prints the banner as it starts, and its frames have the banner's green face at
the top left while it stays and not once it has slid out. Headless: in a window the paced match
gives her no kill in as many ticks. Usage: level_banner_program.py <quillbrawler> <test_game_app>"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from running_program import fail

BANNER = 'quillbrawler: notification banner 2 "Level 2 reached!"'
# The banner's face (data/gui/ui/notification.ui), blended over the arena at 235 of 255.
FACE = (40, 90, 60)
# Ticks into the match: the banner (its level is made by the first kill, within the first 100 ticks
# of the seeded match) stays by the first; it has stayed (2500 ms) and slid out (400 ms) by the second.
SHOWN, GONE = 200, 420


def read_tga(path):
    data = open(path, "rb").read()
    if len(data) < 18 or data[2] != 2 or data[16] not in (24, 32):
        fail("the program's frame is not an uncompressed true-colour TGA")
    width, height = struct.unpack("<HH", data[12:16])
    size, start, top_first = data[16] // 8, 18 + data[0], bool(data[17] & 0x20)
    return width, height, size, start, top_first, data


def face_pixels(path):
    """How many pixels of the frame's top-left quarter are the banner's face."""
    width, height, size, start, top_first, data = read_tga(path)
    count = 0
    for y in range(height // 2):
        row = y if top_first else height - 1 - y
        base = start + row * width * size
        for x in range(width // 2):
            p = base + x * size
            if abs(data[p + 2] - FACE[0]) <= 14 and abs(data[p + 1] - FACE[1]) <= 14 and abs(data[p] - FACE[2]) <= 14:
                count += 1
    return width * height, count


def run(program, game_app, work, name, launcher, options, extra_env):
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
    argv = launcher + [program] + options + ["-frames", "1500", "-seed", "7", "-ActiveProfile", "Bea", "-GameStates",
                       "deathmatch.states",
                       "-FrameDump", "Match,%d:%d,%s" % (SHOWN, GONE, frame)]
    done = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          encoding="utf-8", errors="replace", timeout=1500)
    output = done.stdout
    print(output)
    if done.returncode != 0:
        fail("the %s run ended with status %d" % (name, done.returncode), output)
    if BANNER not in output:
        fail("the %s run did not show the level's banner in its match" % name, output)
    if len(re.findall(re.escape(BANNER), output)) != 1:
        fail("the %s run showed the level's banner more than once" % name, output)
    shown_total, shown = face_pixels(frame.replace(".tga", "-%d.tga" % SHOWN))
    _, gone = face_pixels(frame.replace(".tga", "-%d.tga" % GONE))
    print("%s: banner face pixels %d while shown, %d after" % (name, shown, gone))
    # The banner is 200 by 44 of a 480 by 320 reference view: some 5% of the frame.
    if shown < shown_total // 100 or gone * 10 > shown:
        fail("the %s run's frames do not show the banner (%d pixels of its face while shown, %d after)"
             % (name, shown, gone), output)
    return output


def main():
    program, game_app = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_level_banner_")
    run(program, game_app, work, "headless", [], ["-headless"], {})
    shutil.rmtree(work, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
