#!/usr/bin/python3
"""The live event page of the player's profile against the online services: quillbrawler_services on
free ports runs the sample's "inkpot_rally" (from an hour ago for a week). Eve, who won the ink hood in
the rally's first tier and has not claimed it, opens the main menu's profile (F1) and steps right to
the live event: the page takes the services' time, asks which event runs and shows it with its time
left and the prizes of its tiers, the hood marked as won. OK on the hood claims it: the hood is Eve's.
A second run on the same save shows the rally again, the hood no longer to claim, and OK on it claims
nothing. (A first look, before OK, finds the hood marked as won: each run writes one frame.) Usage: live_event_page_program.py <quillbrawler> <quillbrawler_services> <test_game_app>"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

from menus_program import count, read_tga
from running_program import RunningProgram, fail, start_services

# The page's prize rows in the 480 x 320 layout: 60 high from y 94; the hood is the second prize of
# tier 1 (after the hand grenades).
HOOD_ROW = 1
LOOK = ";".join(["Title,20,16", "Tutorial,10,24", "Home#2,20,19", "ProfilePage,30,15", "SkillsPage,30,15",
                 "MissionsPage,30,15", "LiveEventShown,30,13"])
# The later runs: the tutorial was closed in the first.
AGAIN = ";".join(["Title,20,16", "Home,20,19", "ProfilePage,30,15", "SkillsPage,30,15", "MissionsPage,30,15",
                  "LiveEventShown,30,13", "LiveEventShown,50,16"])
KEYS = AGAIN


def admin(port, token, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d/admin%s" % (port, path), data=json.dumps(body).encode(),
                                     method="POST", headers={"Authorization": "Bearer " + token,
                                                             "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.loads(reply.read().decode())


def green(p):
    return p[1] >= 200 and p[1] >= p[0] + 50 and p[1] >= p[2] + 40


def light(p):
    return min(p) >= 190


def main():
    program, services_program, game_suite = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="qb_event_page_")
    for folder in ("save", "suite", "cache", "data"):
        os.makedirs(os.path.join(work, folder))
    written = subprocess.run([game_suite, "--gtest_also_run_disabled_tests",
                              "--gtest_filter=ProfilesModuleTest.DISABLED_WriteEventWinnerForTheProgram"],
                             env=dict(os.environ, QOZ_PROFILE_OUT=os.path.join(work, "save"),
                                      QOZ_SAVE_DIR=os.path.join(work, "suite") + "/"),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    if written.returncode != 0:
        fail("the player could not be written:\n" + written.stdout.decode(errors="replace"))
    services = start_services(services_program, os.path.join(work, "services.db"))
    runs = []
    try:
        token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
        with urllib.request.urlopen("http://127.0.0.1:%d/online/time" % services.port, timeout=10) as answer:
            now = int(json.loads(answer.read())["serverTime"])
        admin(services.port, token, "/online/events", {"events": [{"eventId": "inkpot_rally", "startTime": now - 3600,
                                                                   "endTime": now + 7 * 86400}]})
        env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                     QOZ_CACHE_DIR=os.path.join(work, "cache") + "/",
                                     XDG_DATA_HOME=os.path.join(work, "data"), QOZ_ONLINE_ENVIRONMENT="LOCAL"))
        for name, keys, ticks in (("look", LOOK, 45), ("first", KEYS, 90), ("second", AGAIN, 90)):
            frame = os.path.join(work, name + ".tga")
            run = RunningProgram([program, "-headless", "-frames", "20000", "-ActiveProfile", "Eve", "-ScriptKey", keys,
                                  "-FrameDump", "LiveEventShown,%d,%s" % (ticks, frame)], env)
            status = run.wait_end("after the live event page (%s run)" % name, 240)
            output = run.output()
            print(output)
            if status != 0:
                fail("the %s run ended with status %d" % (name, status), output)
            runs.append((output, read_tga(frame)))
    finally:
        services.terminate()
        shutil.rmtree(work, ignore_errors=True)
    for (output, pixel), name in zip(runs, ("look", "first", "second")):
        states = [s.lower() for s in re.findall(r'^quillbrawler: entered state "(\w+)"', output, re.M)]
        walked = [s for s in states if s in ("missionspage", "liveeventpage", "liveeventshown")]
        if walked[:3] != ["missionspage", "liveeventpage", "liveeventshown"]:
            fail("the %s run did not reach the live event from the profile: %s" % (name, walked), output)
        if not re.search(r'^quillbrawler: live event "inkpot_rally" launched', output, re.M):
            fail("the %s run did not launch the rally" % name, output)
        # A start against the online services has the community module: nothing waits for it.
        standins = [line for line in output.split("\n") if "not available yet" in line or "no community" in line]
        if standins:
            fail("the %s run reports stand-ins: %s" % (name, standins), output)
        title = count(pixel, 12, 8, 200, 34, lambda p: p[0] >= 200 and 150 <= p[1] <= 230 and p[2] <= 90)
        # The heading is the running event's name, "Inkpot rally", which reaches further right than
        # the page's own "Live event" (ends near 151) would.
        heading_end = max([x for x in range(12, 360) if count(pixel, x, 8, x + 1, 34,
                                                              lambda p: p[0] >= 200 and 150 <= p[1] <= 230 and p[2] <= 90)]
                          or [0])
        print("%s run: the heading ends at %d" % (name, heading_end))
        if heading_end < 158:
            fail("the %s run's heading is not the event's name (it ends at %d)" % (name, heading_end), output)
        left = count(pixel, 130, 72, 360, 90, light)
        rows = count(pixel, 150, 96, 300, 94 + 3 * 60, light)
        if title < 100 or left < 60 or rows < 150:
            fail("the %s run's page lacks its heading, time left or prizes (%d, %d, %d)" % (name, title, left, rows),
                 output)
        top = 94 + 60 * HOOD_ROW
        won = count(pixel, 8, top + 2, 360, top + 58, green)
        if name == "look":
            if won < 300:
                fail("the won hood is not marked as won (%d green)" % won, output)
            if count(pixel, 8, 96, 360, 94 + 60 * HOOD_ROW, green) > 20:
                fail("the grenades are marked as won", output)
        elif name == "first":
            if not re.search(r'^quillbrawler: live event prize claimed: ink_hood x1$', output, re.M):
                fail("OK on the won hood did not claim it", output)
            if won > 20:
                fail("the hood is still offered to claim after its claim (%d green)" % won, output)
        else:
            if won > 20:
                fail("the hood is still offered to claim after its claim (%d green)" % won, output)
            if re.search(r'^quillbrawler: live event prize claimed', output, re.M):
                fail("the hood was claimed a second time", output)
    print("the live event page showed the rally and its hood was claimed once")


if __name__ == "__main__":
    main()
