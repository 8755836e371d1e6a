#!/usr/bin/python3
"""The main menu's entries that need the outside services, walked as a player walks them: with
quillbrawler_services on free ports (told the program in place of the sample "LOCAL" online
settings' ones), the program starts
headless on a fresh save, passes the title and the first character and tutorial, opens Options
with a click and picks "Restore purchases" with a click. The store answers the restore, and the
program's frame of the answer shows its pop-up over the options (the gold frame, the title in gold
and the text); its output says the result reached "PurchaseResultProvider" as a finished restore.
Usage: menus_program.py <quillbrawler> <quillbrawler_services>"""
import os
import re
import shutil
import struct
import sys
import tempfile

from remote_time_program import start_services
from running_program import RunningProgram, fail

# The layout is 480 x 320 over the 1280 x 720 view: the home rows are 32 high from y 52, the
# sub-menus' rows 36 high from y 48.
HOME_OPTIONS = "t640:%d" % ((52 + 16 + 32) * 720 // 320)
RESTORE_ROW = "t640:%d" % ((48 + 18 + 36 * 4) * 720 // 320)
GOLD = (255, 200, 0)


def read_tga(path):
    data = open(path, "rb").read()
    if len(data) < 18 or data[2] != 2 or data[16] not in (24, 32):
        fail("the program's frame %s is not an uncompressed true-colour TGA" % path)
    width, height = struct.unpack("<HH", data[12:16])
    size, start, top_first = data[16] // 8, 18 + data[0], bool(data[17] & 0x20)

    def pixel(x, y):
        """The colour at (x, y) of the 480 x 320 layout."""
        px, py = int(x * width / 480.0), int(y * height / 320.0)
        row = py if top_first else height - 1 - py
        p = start + (row * width + px) * size
        return data[p + 2], data[p + 1], data[p]
    return pixel


def count(pixel, x0, y0, x1, y1, test):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(pixel(x, y)))


def main():
    program, services_program = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="qb_menus_")
    for folder in ("save", "cache", "data"):
        os.makedirs(os.path.join(work, folder))
    frame = os.path.join(work, "restore.tga")
    services = start_services(services_program, work)
    try:
        env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                     QOZ_CACHE_DIR=os.path.join(work, "cache") + "/",
                                     XDG_DATA_HOME=os.path.join(work, "data"), QOZ_ONLINE_ENVIRONMENT="LOCAL"))
        keys = ";".join(["Title,20,16", "Character,20,16", "Tutorial,10,24", "Home#2,20," + HOME_OPTIONS,
                         "Options,20," + RESTORE_ROW])
        run = RunningProgram([program, "-headless", "-frames", "20000", "-ScriptKey", keys,
                              "-FrameDump", "RestoreResult,20," + frame], env)
        status = run.wait_end("after the restore's answer", 240)
        output = run.output()
    finally:
        services.terminate()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status, output)
    # A state is printed in the spelling its id was first made with: the case does not count.
    states = [s.lower() for s in re.findall(r'^quillbrawler: entered state "(\w+)"', output, re.M)]
    walked = [s for s in states if s in ("options", "restorepurchases", "restoreresult")]
    if walked[:3] != ["options", "restorepurchases", "restoreresult"]:
        fail("the restore was not reached from the options: %s" % walked, output)
    results = re.findall(r'^quillbrawler: PurchaseResultProvider code (\d+) result_ok (\d) result_show_name \d '
                         r'"[^"]*" "([^"]*)"', output, re.M)
    if not results or results[-1][:2] != ("8", "1"):
        fail("the restore's answer did not reach the result provider as a finished restore: %s" % results, output)
    pixel = read_tga(frame)
    frame_gold = count(pixel, 90, 90, 390, 94, lambda p: p == GOLD)
    title = count(pixel, 100, 96, 380, 124, lambda p: p[0] >= 200 and 150 <= p[1] <= 230 and p[2] <= 90)
    text = count(pixel, 100, 128, 380, 156, lambda p: min(p) >= 200)
    if frame_gold < 200 or title < 30 or text < 30:
        fail("the restore's pop-up is not in the frame (frame %d, title %d, text %d)" % (frame_gold, title, text), output)
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: Options -> Restore purchases reached the store and showed its answer (%s)" % results[-1][2])


if __name__ == "__main__":
    main()
