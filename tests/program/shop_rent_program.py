#!/usr/bin/python3
"""Renting from an item's own page, on the reference time of quillbrawler_services: the game suite's
helper writes player "Dee" (20 Premium); the program, started headless in the "LOCAL" environment
(told the services' free ports), goes from the title to the main menu's "Shop", Down to the splat
shotgun and R to its rental offer, and OK on its one-day option: the shop takes the time server's
time, buys the option (8 Premium) and the rental starts on it; back on the list, R opens the offer
again, which now says the days the shotgun has left (its light blue text read back from the frame:
only a rental running on the player's profile, with its end, writes it). A second start on that save
shows the list: the shotgun's row gives its days left on its second line, after the level, and
nothing light blue on its first, where the name and "Owned" stand. Usage: shop_rent_program.py
<quillbrawler> <quillbrawler_services> <test_game_app>"""
import os
import re
import shutil
import sys
import tempfile

from remote_time_program import start_services
from rental_program import helper
from running_program import RunningProgram, fail
from shop_screen_program import count, read_tga


def main():
    program, services_program, app = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="qb_shop_rent_")
    os.makedirs(os.path.join(work, "cache"))
    frame = os.path.join(work, "offer.tga")
    listed = os.path.join(work, "list.tga")
    services = start_services(services_program, work)
    try:
        helper(app, "DISABLED_WriteRenterForTheProgram", dict(os.environ, QOZ_PROFILE_OUT=os.path.join(work, "save")))
        env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                     QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL"))
        keys = "Title,20,16;Tutorial,10,24;Home#2,20,t640:657;Shop,30,13;Shop,40,46;ShopRent,40,16;Shop#2,40,46"
        run = RunningProgram([program, "-headless", "-frames", "6000", "-ActiveProfile", "Dee", "-ScriptKey", keys,
                              "-FrameDump", "ShopRent#2,30," + frame], env)
        status = run.wait_end("after the second rental offer", 240)
        output = run.output()
        if status == 0:
            # The tutorial was seen on the first start: the menu comes once.
            keys = "Title,20,16;Home,20,t640:657;Shop,30,13"
            again = RunningProgram([program, "-headless", "-frames", "6000", "-ActiveProfile", "Dee", "-ScriptKey", keys,
                                    "-FrameDump", "Shop,60," + listed], env)
            again_status = again.wait_end("on the list, started again", 240)
            again_output = again.output()
    finally:
        services.terminate()
    if status != 0:
        fail("the run ended with status %d" % status, output)
    bought = output.find('"Item bought" texts ["Item name" "splat_shotgun_day"')
    if bought < 0:
        fail("the one-day rental was not bought", output)
    if not re.search(r"^quillbrawler: server time \d+ from http://127\.0\.0\.1/online$", output, re.M):
        fail("the program took no server time", output)
    if not os.path.exists(frame):
        fail("no frame of the second offer", output)
    image = read_tga(frame)
    blue = lambda p: p[2] >= 200 and p[1] >= 150 and p[0] <= 150
    # The offer's item row (46 to 83 of the layout's 320, its time left from 176 of 480 on).
    left = count(image, (176 / 480, 48 / 320, 360 / 480, 83 / 320), blue)
    if left < 100:
        fail("the offer does not say the days the shotgun has left (%d light blue pixels)" % left, output)
    if again_status != 0 or not os.path.exists(listed):
        fail("the second start ended with status %d and no frame of the list" % again_status, again_output)
    image = read_tga(listed)
    # The shotgun's row, the second of the list (37 high from 46 of the layout's 320): its first line
    # down to 102, its second from 103.
    first = count(image, (40 / 480, 85 / 320, 350 / 480, 102 / 320), blue)
    second = count(image, (98 / 480, 104 / 320, 260 / 480, 117 / 320), blue)
    if first > 5 or second < 100:
        fail("the rented row's days left are not on its second line (light blue pixels: %d on the first line, %d on "
             "the second)" % (first, second), again_output)
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: rented from the shotgun's page for a day on the services' time; the offer and the list say the days "
          "left")


if __name__ == "__main__":
    main()
