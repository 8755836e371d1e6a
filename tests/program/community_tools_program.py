#!/usr/bin/python3
"""The community and maintenance script functions in the program: "community_tools.states" run headless
on a fresh save folder and a cache folder holding a photo, a download and a link to a folder outside,
beside another program's cache folder. Each step of the flow waits for the answer its function raises
("SOCIAL_FACEBOOK", the "_Done" actions, "Playhaven_Dismissed", "NewDataAvailable_YES"), so the states
entered say that each answered; the store page and Game Center are said, not opened; the cache folder
is empty afterwards while the folder beside it and the link's target keep their files; and the
developers' community test is not offered in a player's game (the states report its name and the
flow stays in "DeveloperTests"). Usage: community_tools_program.py <quillbrawler>"""
import os
import re
import subprocess
import sys
import tempfile


def fail(text, output=""):
    print("FAIL: " + text)
    print(output)
    sys.exit(1)


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        caches = os.path.join(work, "caches")
        own = os.path.join(caches, "quillbrawler")
        other = os.path.join(caches, "another_game")
        outside = os.path.join(work, "outside")
        for folder in (os.path.join(own, "photos"), other, outside, os.path.join(work, "save")):
            os.makedirs(folder)
        for path, text in ((os.path.join(own, "photos", "friend.png"), "p"), (os.path.join(own, "download.bin"), "d"),
                           (os.path.join(other, "save.dat"), "theirs"), (os.path.join(outside, "keep.txt"), "mine")):
            with open(path, "w") as f:
                f.write(text)
        os.symlink(outside, os.path.join(own, "link"))
        env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_CACHE_DIR=own + "/")
        try:
            run = subprocess.run([program, "-headless", "-frames", "60", "-GameStates", "community_tools.states"], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                                 timeout=300)
        except subprocess.TimeoutExpired as expired:
            fail("the run did not end in 300 s", expired.output or "")
        out = run.stdout
        print(out)
        if run.returncode != 0:
            fail("exit code %d" % run.returncode, out)
        entered = [s.lower() for s in re.findall(r'^quillbrawler: entered state "([^"]*)"$', out, re.M)]
        wanted = ["start", "social", "friends", "leaderboards", "debugleaderboard", "moregames", "maintenance", "caches",
                  "developertests"]
        if entered != wanted:
            fail("the states entered were %s, not %s" % (entered, wanted), out)
        for said in ("the store page itms-apps://apps.quillbrawler.invalid/apps/quillbrawler: not available on this platform",
                     "Game Center: opening the Game Center application (gamecenter:): not available on this platform"):
            if said not in out:
                fail("the run did not say \"%s\"" % said, out)
        if not re.search(r'"tarvock_configreportscore_1" names no state and no registered script function', out, re.I):
            fail("the developers' test was offered in a player's game", out)
        if "developertestsdone" in out.lower():
            fail("the developers' test answered in a player's game", out)
        if os.listdir(own):
            fail("the cache folder still holds %s" % os.listdir(own), out)
        for kept in (os.path.join(other, "save.dat"), os.path.join(outside, "keep.txt")):
            if not os.path.isfile(kept):
                fail("%s is gone: the cache removal reached past the game's own folder" % kept, out)
        if "Sanitizer" in out:
            fail("the sanitizers reported", out)
    print("community tools: every step answered; the game's cache emptied, the rest kept")


main()
