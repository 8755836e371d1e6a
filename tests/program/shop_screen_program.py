#!/usr/bin/python3
"""A coin pack bought with real money from the shop screen: quillbrawler_services plays the store on
free ports (told the game in place of the sample "LOCAL" online settings' ones), signing its receipts with a key made in the
test's folder, whose public half the game's configuration gets; the store is scripted to complete one
purchase. Player "Bea" goes from the title to the main menu's "Shop", taps the carousel's next
category fourteen times (to the coin packs) and OK on the 2,000 Grind pack: the shop waits for the store, the
receipt verifies and the pack is granted once into Bea's Grind (2000 more than her saved file held),
and the pop-up over the shop says so; the saved file holds the 2,000 more. The frame of the pop-up is
read back (its gold frame and title, its text). A second run on the same save opens the coin packs
again and presses the page's "Restore purchases" (F2): the store answers, nothing is granted again,
and the restore's pop-up over the shop says the earlier purchases are restored (its frame read back). Usage: shop_screen_program.py <quillbrawler> <quillbrawler_services> <test_game_app> <GameApp.cfg>"""
import os
import re
import shutil
import sys
import tempfile

from rental_program import bea, helper
from running_program import RunningProgram, fail
from shop_program import start_store

# From the weapons, 14 taps on the carousel's right third: 13 on the shop's list to the rentals, one
# on the rentals' page to the coin packs.
TO_THE_COINS = ["Shop,%d,t1147:45" % (30 + 15 * i) for i in range(13)] + ["ShopRentals,30,t1147:45"]


def read_tga(path):
    """(width, height, rows of (r, g, b)) of an uncompressed true-colour TGA."""
    data = open(path, "rb").read()
    width, height, depth = data[12] | data[13] << 8, data[14] | data[15] << 8, data[16] // 8
    start, top_first = 18 + data[0], bool(data[17] & 0x20)
    rows = []
    for y in range(height):
        row = y if top_first else height - 1 - y
        base = start + row * width * depth
        rows.append([(data[base + x * depth + 2], data[base + x * depth + 1], data[base + x * depth])
                     for x in range(width)])
    return width, height, rows


def count(image, box, test):
    """How many pixels of the box (fractions of the frame) pass the test."""
    width, height, rows = image
    x0, y0, x1, y1 = int(box[0] * width), int(box[1] * height), int(box[2] * width), int(box[3] * height)
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(rows[y][x]))


def main():
    program, services_program, app, sample = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="qb_shop_screen_")
    os.makedirs(os.path.join(work, "cache"))
    frame = os.path.join(work, "result.tga")
    restored_frame = os.path.join(work, "restored.tga")
    services, config = start_store(services_program, sample, work, ({"result": 1},))
    try:
        helper(app, "DISABLED_WriteBeaForTheProgram", dict(os.environ, QOZ_PROFILE_OUT=os.path.join(work, "save")))
        before = bea(app, work)["grind"]
        env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                     QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL"))
        # The view is 1280 x 720 over the layouts' 480 x 320: "Shop" is the home list's eighth row, the
        # carousel's right third steps to the next category (the rentals, the last but two, have a
        # state of their own).
        keys = ";".join(["Title,20,16", "Tutorial,10,24", "Home#2,20,t640:657"] + TO_THE_COINS + ["ShopCoins,60,16"])
        run = RunningProgram([program, "-headless", "-frames", "6000", "-cfg", config, "-ActiveProfile", "Bea",
                              "-ScriptKey", keys, "-FrameDump", "ShopResult,20," + frame], env)
        status = run.wait_end("after the store's answer", 240)
        output = run.output()
        # The next run, on the same save: the coin packs' page again, and its "Restore purchases" (F2).
        again = None
        if status == 0:
            keys = ";".join(["Title,20,16", "Home,20,t640:657"] + TO_THE_COINS + ["ShopCoins,60,20"])
            run = RunningProgram([program, "-headless", "-frames", "6000", "-cfg", config, "-ActiveProfile", "Bea",
                                  "-ScriptKey", keys, "-FrameDump", "ShopRestoreResult,20," + restored_frame], env)
            again = (run.wait_end("after the store's restore", 240), run.output())
    finally:
        services.terminate()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status, output)
    if "shop lists bank: cash_small_pack:2000 (selected)" not in output:
        fail("the coin packs were not listed with the first selected", output)
    granted = re.findall(r'^quillbrawler: store: "(\w+)" granted \(transaction [0-9a-f]+\), Grind wallet (\d+)$',
                         output, re.M)
    if granted != [("cash_small_pack", str(before + 2000))]:
        fail("the pack was not granted once into Bea's Grind (%d before): %s" % (before, granted), output)
    result = re.findall(r'^quillbrawler: PurchaseResultProvider code (\d+) result_ok (\d) result_show_name \d '
                        r'"([^"]*)"', output, re.M)
    if result != [("5", "1", "2,000 Grind is yours.")]:
        fail("the pop-up does not say the pack is bought: %s" % result, output)
    after = bea(app, work)["grind"]
    if after != before + 2000:
        fail("the saved file holds %d Grind, not %d" % (after, before + 2000), output)
    if not os.path.exists(frame):
        fail("no frame of the pop-up", output)
    image = read_tga(frame)
    gold = lambda p: p[0] >= 200 and 150 <= p[1] <= 230 and p[2] <= 90
    light = lambda p: p[0] >= 200 and p[1] >= 200 and p[2] >= 200
    if count(image, (60 / 480, 90 / 320, 360 / 480, 220 / 320), gold) < 1500:
        fail("no gold frame and title of the pop-up in the frame", output)
    if count(image, (64 / 480, 130 / 320, 356 / 480, 160 / 320), light) < 200:
        fail("no text in the pop-up", output)
    # The restore: the store answers, nothing is granted again (a coin pack is spent, not restored), the
    # saved Grind stays, and the pop-up over the shop says the earlier purchases are back.
    status, output = again
    print(output)
    if status != 0:
        fail("the restoring run ended with status %d" % status, output)
    if "entered state \"shoprestore\"" not in output.lower():
        fail("F2 on the coin packs' page did not ask the store to restore", output)
    if re.search(r'^quillbrawler: store: (restored )?"\w+" granted', output, re.M):
        fail("the restore granted something again", output)
    # The restore's pop-up shows the text without a name (the second).
    result = re.findall(r'^quillbrawler: PurchaseResultProvider code (\d+) result_ok (\d) result_show_name \d '
                        r'"[^"]*" "([^"]*)"', output, re.M)
    if result != [("8", "1", "Your earlier purchases are restored.")]:
        fail("the restore's pop-up does not say the purchases are restored: %s" % result, output)
    if bea(app, work)["grind"] != before + 2000:
        fail("the restore changed the saved Grind", output)
    if not os.path.exists(restored_frame):
        fail("no frame of the restore's pop-up", output)
    image = read_tga(restored_frame)
    if count(image, (90 / 480, 90 / 320, 390 / 480, 220 / 320), gold) < 1000:
        fail("no gold frame and title of the restore's pop-up in the frame", output)
    if count(image, (94 / 480, 130 / 320, 386 / 480, 190 / 320), light) < 200:
        fail("no text in the restore's pop-up", output)
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: the 2,000 Grind pack bought from the shop screen through the store was granted once "
          "(%d to %d), kept in the saved file, and the pop-up said so; the shop's restore granted nothing "
          "again and said the purchases are restored" % (before, before + 2000))


if __name__ == "__main__":
    main()
