#!/usr/bin/python3
"""Time-limited deals and the shop's head page in the program, on the reference time of
quillbrawler_services. Player "Bea" (written by the game suite's helper) runs "deals.states" headless
in the "LOCAL" environment, with the sample price campaigns written as the downloaded
"remote_cache.bin" in its cache folder. The first run applies the campaign (the ink hood at 150),
buys and wears the hood and offers the day's deal: 00d 23h 59m 59s at its first offer. A second run,
the services' clock an hour on, shows the hood worn from the saved profile and the same deal counting
from its first offer. A third run, started a minute before the deal ends, lists it and sees it go
while it runs; a fourth does not offer it again. Usage: deals_program.py <quillbrawler>
<quillbrawler_services> <test_game_app> <price_campaigns.txt>"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

from remote_time_program import start_services
from rental_program import helper
from shop_program import admin
from running_program import RunningProgram, fail

DEAL = re.compile(r'^quillbrawler: deals: (\d+) listed, "quill_day_deal" ends first, at (\d+): (\d\dd \d\dh \d\dm \d\ds)$', re.M)
NONE = re.compile(r"^quillbrawler: deals: 1 listed, none timed$", re.M)
HOOD = re.compile(r"^quillbrawler: shop lists head: ink_hood:150 \(worn\) \(selected\)$", re.M)


def run(program, services, work, frames):
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                 QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL"))
    return RunningProgram([program, "-headless", "-frames", str(frames), "-ActiveProfile", "Bea", "-GameStates",
                           "deals.states"], env)


def play(program, services, work):
    running = run(program, services, work, 600)
    status = running.wait_end("after 600 ticks", 240)
    output = running.output()
    if status != 0:
        fail("the run ended with status %d" % status, output)
    return output


def set_clock(services, token, offset):
    admin(services, token, "/admin/clock", {"offset": offset})


def main():
    program, services_program, app, campaigns = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="qb_deals_")
    os.makedirs(os.path.join(work, "cache"))
    helper(app, "DISABLED_WriteBeaForTheProgram", dict(os.environ, QOZ_PROFILE_OUT=os.path.join(work, "save")))
    cache = os.path.join(work, "cache", "remote_cache.bin")
    written = subprocess.run([app, "--gtest_also_run_disabled_tests", "--gtest_filter=ShopCampaignFile.*"],
                             env=dict(os.environ, QOZ_CAMPAIGN_IN=campaigns, QOZ_CAMPAIGN_OUT=cache),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    if written.returncode != 0 or not os.path.exists(cache):
        fail("the helper wrote no remote_cache.bin", written.stdout)
    # What the download leaves: the one file.
    if os.path.exists(os.path.join(work, "cache", "remote_cache.bak")):
        os.remove(os.path.join(work, "cache", "remote_cache.bak"))
    services = start_services(services_program, work)
    try:
        token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)

        first = play(program, services, work)
        if 'quillbrawler: shop campaign "Default" applied from remote_cache.bin' not in first:
            fail("the campaign of remote_cache.bin was not applied", first)
        if not HOOD.search(first):
            fail("the hood, bought at the campaign's price, is not shown worn", first)
        offered = DEAL.search(first)
        if not offered or offered.group(1) != "2" or offered.group(3) != "00d 23h 59m 59s":
            fail("the day's deal did not start with a whole day less a second", first)
        end = int(offered.group(2))

        set_clock(services, token, 3600)
        second = play(program, services, work)
        if not re.search(r"^quillbrawler: shop lists head: ink_hood:150 \(worn\) \(selected\)$",
                         second.split('entered state "tryon"')[0], re.M):
            fail("the restarted program does not show the hood worn before equipping anything", second)
        again = DEAL.search(second)
        if not again or int(again.group(2)) != end or not again.group(3).startswith("00d 22h 5"):
            fail("the deal did not go on counting from its first offer (end %d)" % end, second)

        # A minute before the end: listed, then gone while the state lasts.
        with urllib.request.urlopen("http://127.0.0.1:%d/online/time" % services.port, timeout=10) as answer:
            now = int(json.loads(answer.read())["serverTime"])
        set_clock(services, token, 3600 + (end - 60 - now))
        running = run(program, services, work, 100000)
        last = running.wait_for(DEAL.pattern, "the deal in its last minute", 240)
        if not last.group(3).startswith("00d 00h 00m") and not last.group(3).startswith("00d 00h 01m"):
            running.terminate()
            fail("the deal's last minute shows %s" % last.group(3), running.output())
        running.wait_for(NONE.pattern, "the deal gone at its end", 240)
        running.terminate()
        third = running.output()

        fourth = play(program, services, work)
        if DEAL.search(fourth) or not NONE.search(fourth):
            fail("the ended deal was offered again", fourth)
    finally:
        services.terminate()
    shutil.rmtree(work, ignore_errors=True)
    print(first + second + third + fourth)
    print("PASS: the day's deal ending at %d showed 00d 23h 59m 59s, went on from its first offer after a restart, "
          "ended in the running program and stayed gone; the hood was worn at the campaign's price and kept" % end)


if __name__ == "__main__":
    main()
