#!/usr/bin/python3
"""The main menu's entries that need the outside services, walked as a player walks them: with
quillbrawler_services on free ports (told the program in place of the sample "LOCAL" online
settings' ones), the program starts
headless on a fresh save, passes the title and the first character and tutorial, opens Options
with a click and picks "Restore purchases" with a click. The store answers the restore, and the
program's frame of the answer shows its pop-up over the options (the gold frame, the title in gold
and the text); its output says the result reached "PurchaseResultProvider" as a finished restore.
A second run on a fresh save opens Free gold with a click and picks "Earn free gold": the offer
wall of the services (its view scripted to stay up a minute) connects, and the program's frame shows
its full-screen view over the menu; a click on the view's close button closes it long before its
minute, back in the free-gold menu, whose frame shows the menu again.
Usage: menus_program.py <quillbrawler> <quillbrawler_services>"""
import os
import re
import shutil
import struct
import sys
import tempfile

from game_center_port import admin_post
from remote_time_program import start_services
from running_program import RunningProgram, fail

# The layout is 480 x 320 over the 1280 x 720 view: the home rows are 32 high from y 52, the
# sub-menus' rows 36 high from y 48.
HOME_OPTIONS = "t640:%d" % ((52 + 16 + 32) * 720 // 320)
RESTORE_ROW = "t640:%d" % ((48 + 18 + 36 * 4) * 720 // 320)
HOME_FREE_GOLD = "t640:%d" % ((52 + 16 + 32 * 5) * 720 // 320)
EARN_ROW = "t640:%d" % ((48 + 18) * 720 // 320)
# The ad view's close button, 40 wide at (436, 4) of the layout.
CLOSE_VIEW = "t%d:%d" % (456 * 1280 // 480, 24 * 720 // 320)
ORANGE = (230, 120, 20)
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
    for folder in ("save", "save2", "cache", "data"):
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
        token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
        admin_post(services.port, token, "/admin/offerwall/script", {"show_ms": 60000})
        env["QOZ_SAVE_DIR"] = os.path.join(work, "save2") + "/"
        keys = ";".join(["Title,20,16", "Character,20,16", "Tutorial,10,24", "Home#2,20," + HOME_FREE_GOLD,
                         "FreeGold,20," + EARN_ROW, "OfferWall,100," + CLOSE_VIEW])
        wall = os.path.join(work, "wall.tga")
        run = RunningProgram([program, "-headless", "-frames", "20000", "-ScriptKey", keys,
                              "-FrameDump", "OfferWall,60:160," + wall], env)
        wall_status = run.wait_end("after the offer wall", 240)
        wall_output = run.output()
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
    print(wall_output)
    if wall_status != 0:
        fail("the free-gold run ended with status %d" % wall_status, wall_output)
    states = [s.lower() for s in re.findall(r'^quillbrawler: entered state "(\w+)"', wall_output, re.M)]
    walked = [s for s in states if s in ("freegold", "offerwallconnect", "offerwall")]
    if walked[:4] != ["freegold", "offerwallconnect", "offerwall", "freegold"]:
        fail("Earn free gold did not open and close the offer wall: %s" % walked, wall_output)
    if "offer wall: offer wall did appear" not in wall_output:
        fail("the offer wall did not appear", wall_output)
    up, back = read_tga(wall.replace(".tga", "-60.tga")), read_tga(wall.replace(".tga", "-160.tga"))
    panel = count(up, 60, 80, 420, 240, lambda p: p == ORANGE)
    if panel < 2000:
        fail("the offer wall's view is not in the frame (%d orange pixels)" % panel, wall_output)
    if count(back, 60, 80, 420, 240, lambda p: p == ORANGE) or count(back, 160, 8, 320, 36, lambda p: p == GOLD) < 100:
        fail("after the close the free-gold menu is not back in the frame", wall_output)
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: Options -> Restore purchases reached the store and showed its answer (%s); Free gold -> Earn free "
          "gold showed the offer wall and its close button closed it" % results[-1][2])


if __name__ == "__main__":
    main()
