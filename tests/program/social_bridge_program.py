#!/usr/bin/python3
"""The social bridge's focus-loss path in the program: quillbrawler_services plays the analytics
services; the game runs "social_bridge.states" headless with the sample configuration's "Analytics"
pointed at them and a save holding one player at 200 XP. The player announces a user id and the load
event goes out; then the game loses focus ("LoseFocus"): the bridge schedules one reminder of
"LN.bin" with its text filled and its delay, and flushes the metrics: they reach the analytics service
(Omniata's record events, Flurry's device event and the session's text events with the user id) and the disk log "metrics.log". The
run ends; "Monetization.dat" is written with "Times_Played" 1, which the second run reads.
Usage: social_bridge_program.py <quillbrawler> <quillbrawler_services> <quillbrawler_pack> <GameApp.cfg>"""
import json
import os
import re
import shutil
import sys
import tempfile
import time
import urllib.request

from running_program import RunningProgram, fail
from telemetry_support import pack

WORK = []
SCHEDULED = re.compile(r'^local-notification scheduler: "([^"]*)" "([^"]*)" in (\d+) days (\d+) hours$', re.M)
# The reminders the sample's "LN.bin" may pick for this player (level 2, 200 XP), filled, with their
# delays in hours.
EXPECTED = [
    (r"Your quills are drying out: come back for a duel", range(26, 27)),
    (r"Level 3 is one brawl away", range(10, 12)),
    (r"The [^%]+ is almost yours", range(20, 30)),
    (r"Enough gold for the [^%]+: nearly", range(20, 30)),
    (r"A fresh pot of ink is waiting|Golden ink today: collect it", range(0, 25)),
]


def expected(body, delay):
    return any(re.fullmatch(text, body) and delay in hours for text, hours in EXPECTED)


def analytics_events(port, token, kit):
    request = urllib.request.Request("http://127.0.0.1:%d/admin/analytics/events?kit=%s" % (port, kit),
                                     headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read().decode())["events"]


def wait_until(what, check, run, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if check():
            return
        if run.run.poll() is not None:
            break
        time.sleep(0.2)
    run.run.kill()
    fail("the program did not show " + what, run.output())


def main():
    program, services_program, packer, sample = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="qb_social_bridge_")
    WORK.append(work)
    services = RunningProgram([services_program, "--db", os.path.join(work, "services.db"), "--port", "0",
                               "--game-port", "0", "--directory-port", "0"], dict(os.environ))
    http = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)

    text = open(sample, encoding="utf-8").read()
    text, count = re.subn(r'\.Analytics \{ \.Url "[^"]*" \}', '.Analytics { .Url "http://127.0.0.1:%d/analytics/" }' % http,
                          text)
    if count != 1:
        services.terminate()
        fail("the sample configuration has no \"Analytics\" address")
    config = os.path.join(work, "GameApp.cfg")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text)

    # One player at 200 XP: level 2, two thirds of the way to level 3.
    profile_src = os.path.join(work, "profile_src")
    os.makedirs(profile_src)
    with open(os.path.join(profile_src, "profile.dat"), "w", encoding="utf-8") as out:
        out.write('{ .profile { .version 1 .active 0 .profiles [ { .name "Ada" .Alias "Ada" .body_type female '
                  '.stats { .experience_points [ add 200 ] } } ] } }\n')
    save = os.path.join(work, "save")
    os.makedirs(save)
    pack(packer, profile_src, save, "profile.dat", "unused")
    env = dict(os.environ, QOZ_SAVE_DIR=save + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    argv = [program, "-headless", "-frames", "100000", "-cfg", config, "-GameStates", "social_bridge.states"]

    first = RunningProgram(argv, env)
    first.wait_for(r"^social bridge: started; times played 0,", "the bridge started on a first run", 120)
    first.wait_for(r'(?i)entered state "away"', "the player leaving the game", 120)
    first.wait_for(r"^social bridge: metrics flushed at focus loss$", "the metrics flushed at focus loss", 60)
    first.wait_for(r'^local notifications: "The Quillbrawler" scheduled for ', "the reminder scheduled", 60)
    wait_until("Omniata's load event at the analytics service",
               lambda: any(e["event"].get("name") == "om_load" and e["event"].get("params", {}).get("Platform")
                           for e in analytics_events(http, token, "omniata")), first)
    wait_until("Flurry's device event and the session's text events with the user id at the analytics service",
               lambda: {"Device", "Session Finish gameplay info"} <=
                       {e["event"].get("name") for e in analytics_events(http, token, "flurry")
                        if e["user_id"] == "ink-0001"}, first)
    status = first.terminate()
    output = first.output()
    if status != 0:
        services.terminate()
        fail("the first run ended with status %d" % status, output)

    reminders = SCHEDULED.findall(output)
    if len(reminders) != 1:
        services.terminate()
        fail("expected one reminder scheduled at focus loss, got %d" % len(reminders), output)
    title, body, days, hours = reminders[0]
    delay = int(days) * 24 + int(hours)
    if title != "The Quillbrawler" or not expected(body, delay):
        services.terminate()
        fail("the reminder \"%s\" in %d hours is not one of the sample's for this player" % (body, delay), output)

    log = open(os.path.join(save, "metrics.log"), encoding="utf-8").read()
    if not re.search(r"^Event: om_load \[Timed\? No, Tracking location\? No\]\nString parameters:\nTReal parameters:\n\n",
                     log, re.M):
        services.terminate()
        fail("the disk log lacks the load event's record", log)
    if not os.path.exists(os.path.join(save, "Monetization.dat")):
        services.terminate()
        fail("no Monetization.dat after the first run", output)

    second = RunningProgram(argv, env)
    second.wait_for(r"^social bridge: started; times played 1,", "the second run reading the first run's count", 120)
    status = second.terminate()
    services.terminate()
    if status != 0:
        fail("the second run ended with status %d" % status, second.output())
    print(output)
    print("social_bridge_program: ok (reminder \"%s\" in %d hours)" % (body, delay))


if __name__ == "__main__":
    try:
        main()
    finally:
        for folder in WORK:
            shutil.rmtree(folder, ignore_errors=True)
