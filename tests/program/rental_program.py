#!/usr/bin/python3
"""A rental in the program, on the reference time of quillbrawler_services: the game suite's helper
writes player "Bea" with a 3-day shotgun rental granted by the buy response the shop sends, at the
services' time; the program, started headless in the "LOCAL" environment (told the services' free
ports in place of the sample settings' ones), takes the time server's word and keeps the rental; once /admin/clock moves the
services' clock four days on, the next run ends it, and the file it writes holds neither the rental
nor the shotgun. Usage: rental_program.py <quillbrawler> <quillbrawler_services> <test_game_app>"""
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
from running_program import RunningProgram, fail

DAY = 86400


def helper(app, test, env):
    run = subprocess.run([app, "--gtest_also_run_disabled_tests", "--gtest_filter=ProfilesModuleTest." + test],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    if run.returncode != 0:
        fail("the helper %s failed" % test, run.stdout)
    return run.stdout


def bea(app, work):
    """Bea's values in the file the program wrote."""
    out = helper(app, "DISABLED_PrintBeaAfterTheProgram", dict(os.environ, QOZ_PROFILE_IN=os.path.join(work, "save", "profile.dat")))
    m = re.search(r"^Bea: (.*)$", out, re.M)
    if not m:
        fail("no values of Bea", out)
    words = m.group(1).split()
    return dict(zip(words[0::2], (int(w) for w in words[1::2])))


def play(program, services, work, frames):
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                 QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL"))
    run = RunningProgram([program, "-headless", "-frames", str(frames), "-ActiveProfile", "Bea"], env)
    status = run.wait_end("after %d ticks" % frames, 180)
    output = run.output()
    if status != 0:
        fail("the run ended with status %d" % status, output)
    if not re.search(r"^quillbrawler: server time \d+ from http://127\.0\.0\.1/online$", output, re.M):
        fail("the program took no server time", output)
    return output


def main():
    program, services_program, app = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="qb_rental_")
    os.makedirs(os.path.join(work, "cache"))
    services = start_services(services_program, work)
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    with urllib.request.urlopen("http://127.0.0.1:%d/online/time" % services.port, timeout=10) as answer:
        now = int(json.loads(answer.read())["serverTime"])
    helper(app, "DISABLED_WriteBeaForTheProgram",
           dict(os.environ, QOZ_PROFILE_OUT=os.path.join(work, "save"), QOZ_RENTAL_TIME=str(now)))
    written = bea(app, work)
    if written["rental"] != now + 3 * DAY or written["shotgun"] != 1:
        fail("the helper wrote no 3-day rental: %s" % written)

    play(program, services, work, 600)
    kept = bea(app, work)
    if kept["rental"] != now + 3 * DAY or kept["shotgun"] != 1:
        fail("the rental did not outlive a run on the services' time: %s" % kept)

    request = urllib.request.Request("http://127.0.0.1:%d/admin/clock" % services.port, data=json.dumps({"offset": 4 * DAY}).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        answer.read()
    output = play(program, services, work, 600)
    services.terminate()
    ended = bea(app, work)
    print(output)
    shutil.rmtree(work, ignore_errors=True)
    if ended["rental"] != 0 or ended["shotgun"] != 0:
        fail("the rental did not end on the services' moved clock: %s" % ended, output)
    print("PASS: the 3-day rental from %d ran on the services' time and ended four days on" % now)


if __name__ == "__main__":
    main()
