#!/usr/bin/python3
"""The screenshot batch in the program: quillbrawler -headless -GameStates screenshots.states, on a save
folder of its own, photographs the screenshot room once for every combination of the sample catalogue
(heads x bodies x legs x weapons, then each armor set with the slots it leaves free) and ends with
status 0. Read back: one file per combination in Screenshots/Large, each named after the MD5 of the
lower-cased body type and item names (the digest's words each written from their low nibble up), each
an uncompressed 24-bit TGA of the crop's size; the log "[YYYY-MM-DD][HH-MM-SS] ScreenshotsLog.txt"
lists each written name with its digest and no failure; the first image, taken soon after the
start-up, holds nothing of the GUI (no pixel of the notification banners' blue or green: the first
combination is the bare fighter, red, on the pale wall and grey floor); the first and the last image
match the golden images tests/data/golden/screenshot_first.png and screenshot_last.png (written with
--golden from a checked run: the first character is posed as every later one, whatever the machine's
load); the images of any two combinations differ (the character wears each combination's looks, seen
from the front).
Usage: screenshots_program.py <quillbrawler> <golden first png> <golden last png> [--golden]"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from png_support import read_png, write_png
from running_program import fail

WIDTH, HEIGHT = 160, 224  # the sample's crop (data/qzb/game_params.txt)
BODY = ["quill_coat_m"]
LEGS = ["quill_breeches"]
HEADS = ["no_head", "ink_hood"]
WEAPONS = ["reed_rifle", "splat_shotgun", "blot_launcher"]


def expected_names():
    """The sample catalogue's combinations in batch order: the combination pass, then scout_vest (it
    covers nothing), then ink_plate (over the head; its first combination still dressed as the vest left
    it, the mask being read before the step)."""
    names = []
    for head in HEADS:
        for weapon in WEAPONS:
            names.append(["male", head, BODY[0], LEGS[0], weapon])
    for head in HEADS:
        for weapon in WEAPONS:
            names.append(["male", head, BODY[0], LEGS[0], weapon, "scout_vest"])
    names.append(["male", HEADS[0], BODY[0], LEGS[0], WEAPONS[0], "ink_plate"])
    for weapon in WEAPONS[1:]:
        names.append(["male", BODY[0], LEGS[0], weapon, "ink_plate"])
    return names


def digest_name(parts):
    d = hashlib.md5("".join(parts).lower().encode()).digest()
    words = struct.unpack("<4I", d)
    return "".join("".join("0123456789abcdef"[(w >> (4 * n)) & 0xF] for n in range(8)) for w in words)


def read_tga(path):
    data = open(path, "rb").read()
    if len(data) < 18:
        fail("%s is no TGA file" % path)
    id_length, _, kind, _, _, _, _, _, width, height, depth, _ = struct.unpack("<BBBHHBHHHHBB", data[:18])
    if kind != 2 or depth != 24:
        fail("%s is not an uncompressed 24-bit TGA (type %d, depth %d)" % (path, kind, depth))
    pixels = data[18 + id_length:]
    if len(pixels) != width * height * 3:
        fail("%s holds %d bytes of pixels for %d x %d" % (path, len(pixels), width, height))
    # B, G, R rows bottom first -> R, G, B rows top first
    rows = [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)][::-1]
    rgb = bytearray()
    for row in rows:
        for x in range(width):
            rgb += bytes((row[3 * x + 2], row[3 * x + 1], row[3 * x]))
    return width, height, bytes(rgb)


def main():
    program, golden_first, golden_last = sys.argv[1], sys.argv[2], sys.argv[3]
    make_golden = "--golden" in sys.argv[4:]
    work = tempfile.mkdtemp(prefix="qb_shots_")
    try:
        env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/")
        run = subprocess.run([program, "-headless", "-frames", "20000", "-GameStates", "screenshots.states"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace", timeout=240)
        output = run.stdout
        if run.returncode != 0:
            fail("the run ended with status %d" % run.returncode, output)
        if 'entered state "Done"' not in output:
            fail("the batch did not finish", output)
        folder = os.path.join(work, "save", "Screenshots", "Large")
        names = expected_names()
        want = {digest_name(n) + ".tga" for n in names}
        if len(want) != len(names):
            fail("two combinations share a digest")
        files = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        images = {f for f in files if f.endswith(".tga")}
        logs = [f for f in files if re.fullmatch(r"\[\d{4}-\d\d-\d\d\]\[\d\d-\d\d-\d\d\] ScreenshotsLog\.txt", f)]
        if images != want:
            fail("the images are not one per combination: missing %s, unexpected %s" %
                 (sorted(want - images), sorted(images - want)), output)
        if len(logs) != 1:
            fail("no single log among %s" % files, output)
        log = open(os.path.join(folder, logs[0]), "rb").read().decode()
        listed = re.findall(r"^    (\S+) -> ([0-9a-f]{32})\r$", log, re.M)
        if [(("_".join(n)), digest_name(n)) for n in names] != listed:
            fail("the log does not list the combinations in order with their digests", log)
        if not log.startswith("SCREENSHOT PROCESS STARTED ON: ") or "\r\nFAILED SCREENSHOTS: 0\r\n" not in log or \
                "SCREENSHOT PROCESS ENDED ON: " not in log:
            fail("the log's frame is not whole", log)
        shots = {}
        for name in names:
            width, height, rgb = read_tga(os.path.join(folder, digest_name(name) + ".tga"))
            if (width, height) != (WIDTH, HEIGHT):
                fail("an image of %d x %d, not the crop's %d x %d" % (width, height, WIDTH, HEIGHT))
            shots["_".join(name)] = rgb
        # The room is drawn: the backdrop's pale paper fills most of the image.
        paper = sum(1 for i in range(0, len(shots["_".join(names[0])]), 3)
                    if min(shots["_".join(names[0])][i:i + 3]) > 150)
        if paper < WIDTH * HEIGHT // 2:
            fail("the first image does not show the screenshot room (%d pale pixels)" % paper)
        # Each combination dresses the character differently (hood, vest or plate, the weapon at the hip):
        # no two images are alike.
        keys = list(shots)
        for i, a in enumerate(keys):
            for b in keys[i + 1:]:
                changed = sum(1 for k in range(0, len(shots[a]), 3) if shots[a][k:k + 3] != shots[b][k:k + 3])
                if changed < 40:
                    fail("the images of %s and %s differ in only %d pixels" % (a, b, changed))
        # The first shot comes soon after the start-up and the GUI's set-up, while the banners are put away
        # off screen. The bare first combination holds no blue or green of its own.
        first = shots["_".join(names[0])]
        gui = sum(1 for i in range(0, len(first), 3)
                  if (first[i + 2] > first[i] + 30 and first[i + 2] > first[i + 1] + 20) or
                  (first[i + 1] > first[i] + 30 and first[i + 1] > first[i + 2] + 10))
        if gui > 0:
            fail("the first image holds %d pixels of GUI colours (a banner drawn over the room)" % gui)
        # The golden images: the first shot (its character made again once the room had come in, so that
        # it is posed as every later one) and the last, long after the start-up.
        last = shots["_".join(names[-1])]
        if make_golden:
            for golden, rgb in ((golden_first, first), (golden_last, last)):
                with open(golden, "wb") as out:
                    out.write(write_png(WIDTH, HEIGHT, rgb, 3))
                print("golden image written to %s" % golden)
            return
        offs = []
        for what, golden, rgb in (("first", golden_first, first), ("last", golden_last, last)):
            gw, gh, channels, gold = read_png(open(golden, "rb").read())
            if (gw, gh, channels) != (WIDTH, HEIGHT, 3):
                fail("the golden image %s is %d x %d x %d" % (golden, gw, gh, channels))
            # Software rasterisers round alike; a few pixels may differ by a step.
            off = sum(1 for i in range(0, len(rgb), 3) if max(abs(rgb[i + k] - gold[i + k]) for k in range(3)) > 12)
            if off > WIDTH * HEIGHT // 100:
                fail("the %s image differs from its golden image in %d pixels" % (what, off))
            offs.append(off)
        print("%d images and the log written, no two alike; the first holds no GUI; the first and the last match "
              "their golden images (%d and %d pixels off)" % (len(names), offs[0], offs[1]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
