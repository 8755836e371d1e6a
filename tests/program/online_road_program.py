#!/usr/bin/python3
"""The player's own road through the start-up flow (bootstrap.states: title, a first character, the
main menu, "Play", the bot match, its results, the main menu) and what reaches the platform game
service, played by quillbrawler_services on free ports with the player "G:1001" added.
The runs are in the "LOCAL" online environment on the services' port, with a status message (in English
and Spanish) and the live event "inkpot_rally" set: run 1 shows the message on the screen before the
title and launches the event once the services' time is known; the device gets its unique id, the
profile its online profile, and the match's telemetry reaches the telemetry service under that id,
once across the starts; what the match queued after its last timed upload (its end, the experience
and coins it paid) goes up as the program ends, and each start's end of session too.
Run 1, the service down (the "GameCenter" port refused): the login ends with Game Center at state 3
and says so; the player downs the first two bots (the console's "Damage"), which earns first_blood;
the match's scores and first_blood are kept in the backup for G:1001, said once. Run 2, the service
up: once the player is logged in, the owed scores and first_blood reach the service; the backup then
keeps nothing for him. Run 3, the same save: nothing is owed, and first_blood has reached the service
once across the starts. Runs 2 and 3 restore each active mission once, the online profile's check
included. Run 1 also says once what sound and push it has, without the sound
library's probing lines, and reports no purchase or gift for the first character's clothes. Every run is bounded; each has its own save, cache and data-home folders.
Usage: online_road_program.py <quillbrawler> <quillbrawler_services> <GameApp.cfg>"""
import json
import os
import re
import shutil
import sys
import tempfile
import time
import urllib.request

from game_center_port import admin_post, refused_port, with_game_center_port
from running_program import RunningProgram, fail
from telemetry_support import admin_events, named

ROAD_KEYS = "ServerMessage,40,16;Title,40,16;Character,40,16;Home#1,40,16;Results,30,16;Home#2,60,16"
MESSAGE = {"en": "Maintenance tonight at 23:00", "es": "Mantenimiento esta noche a las 23:00"}
# The first two bots (slots 2 and 3 of the match's entity ids; the local player holds slot 1).
DOWN_TWO = ("Match,300,Damage .entity 536870912 .amount 100000; Damage .entity 805306368 .amount 100000; "
            "EndMatch")
BACKUP = "save/CommMgrBackUp.dat"
WORK = []
RUNNING = []


def environment(work, http):
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
               QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", XDG_DATA_HOME=os.path.join(work, "home"),
               QOZ_ONLINE_ENVIRONMENT="LOCAL", QOZ_SERVICES_PORT=str(http))
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


def services_time(port):
    with urllib.request.urlopen("http://127.0.0.1:%d/online/time" % port, timeout=10) as answer:
        return int(json.loads(answer.read())["serverTime"])


def config(work, sample, port, name):
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(with_game_center_port(open(sample, encoding="utf-8").read(), port))
    return path


def received(services):
    return [line.strip() for line in services.lines if line.startswith("game service: ")]


def wait_received(services, game, lines, seconds=120):
    """Until the service has logged every line, while the game runs; bounded."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if all(line in received(services) for line in lines):
            return
        if game.run.poll() is not None:
            break
        time.sleep(0.2)
    game.run.kill()
    fail("the service did not receive %s" % [l for l in lines if l not in received(services)],
         game.output() + "\n" + services.output())


def expect(output, pattern, what):
    if not re.search(pattern, output, re.M):
        fail("%s did not print a line matching %s" % (what, pattern), output)
    return re.search(pattern, output, re.M)


def expect_missions_restored_once(output, run):
    """A returning start restores each active mission once: the online profile's check of the local
    copy does not destroy and rebuild the objectives."""
    restored = re.findall(r"^quillbrawler: mission restored: (.+)$", output, re.M)
    if not restored or len(restored) != len(set(restored)):
        fail("%s restored its missions %s, not each once" % (run, restored), output)


def main():
    program, services_program, sample = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="qb_online_road_")
    WORK.append(work)
    for folder in ("save", "cache", "home"):
        os.makedirs(os.path.join(work, folder))
    services = RunningProgram([services_program, "--db", os.path.join(work, "services.db"), "--port", "0",
                               "--game-port", "0", "--ntp-port", "0", "--directory-port", "0"], dict(os.environ))
    RUNNING.append(services)
    http = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
    game_port = int(services.wait_for(r"^services game 127\.0\.0\.1:(\d+)", "its game service port", 20).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    admin_post(http, token, "/admin/gamecenter/players", {"id": "G:1001", "alias": "Inkwell", "secret": "s3cret"})
    # The servers' status message, in English and Spanish, and a live event running now.
    admin_post(http, token, "/admin/online/status", {"can_login": True, "mesg": MESSAGE})
    with urllib.request.urlopen("http://127.0.0.1:%d/online/status?v=1_0&lang=es" % http, timeout=10) as answer:
        if json.loads(answer.read()).get("mesg") != MESSAGE["es"]:
            fail("the services do not answer the status message in Spanish for \"lang=es\"")
    now = services_time(http)
    admin_post(http, token, "/admin/online/events", {"events": [{"eventId": "inkpot_rally", "startTime": now - 3600,
                                                                 "endTime": now + 7 * 86400}]})
    env = environment(work, http)

    # Run 1: the service is down for the whole run.
    held, refused = refused_port()
    down = config(work, sample, refused, "down.cfg")
    first = RunningProgram([program, "-headless", "-seed", "7", "-frames", "100000", "-cfg", down,
                            "-ScriptKey", ROAD_KEYS, "-ScriptCommand", DOWN_TWO], env)
    RUNNING.append(first)
    status = first.wait_end("after the match (a headless run ends with it)", 300)
    held.close()
    output = first.output()
    print(output)
    if status != 0:
        fail("run 1 ended with status %d" % status, output)
    expect(output, r"^community manager: set up; login states: Game Center 3, GlenwickLite 3$", "run 1")
    # What the terminal says of sound and push: one line each, without the sound library's probing.
    for pattern in (r"^sound: \S+ output, ", r"^push notifications: off \(no push gateway is configured\)$"):
        if len(re.findall(pattern, output, re.M)) != 1:
            fail("run 1 did not print one line matching %s" % pattern, output)
    # The first character's clothes were given, not bought.
    for event in ("1st item bought", "Item bought", "Item gift"):
        if '"name":"%s"' % event in output:
            fail("run 1 reported \"%s\" though the player bought nothing" % event, output)
    if re.search(r"^ALSA lib |Fail to register notifications", output, re.M):
        fail("run 1 printed the sound library's probing or a push registration failure", output)
    expect(output, r"^quillbrawler: achievement completed: first_blood$", "run 1")
    # The status message came and showed before the title; the live event was asked for and launched.
    expect(output, r'^quillbrawler: status message: login allowed, "%s"$' % re.escape(MESSAGE["en"]), "run 1")
    expect(output, r'(?i)^quillbrawler: entered state "ServerMessage"$', "run 1")
    expect(output, r'^quillbrawler: live event "inkpot_rally" launched \(Active\): ', "run 1")
    # The character as named on the character screen (the ready-made one's name, or the host's).
    expect(output, r'^quillbrawler: active player profile "([^"]+)"', "run 1")
    player = re.findall(r'^quillbrawler: active player profile "([^"]+)"', output, re.M)[-1]
    board = expect(output, r"^quillbrawler:\s+\d+\. %s \(team \d+\): score (\d+), kills (\d+), deaths (\d+)," % re.escape(player),
                   "run 1")
    score, kills, deaths = (int(v) for v in board.groups())
    if kills < 1:
        fail("the player downed nobody in run 1", output)
    told = re.findall(r"^community manager: Game Center is not logged in: its scores and achievements are kept "
                      r"for its next login$", output, re.M)
    if len(told) != 1:
        fail("run 1 said %d times that Game Center's reports are kept" % len(told), output)
    kept = expect(output, r"^community manager: %s keeps for Game Center player G:1001:(.*)$" % re.escape(BACKUP), "run 1")
    for report in ("score lb_kills %d" % kills, "score lb_deaths %d" % deaths):
        if report not in kept.group(1):
            fail("run 1's backup does not keep \"%s\"" % report, output)
    expect(output, r"^community manager: %s keeps the progress of 3 achievements: first_blood 100%%" % re.escape(BACKUP),
           "run 1")
    if received(services):
        fail("the service received reports while it was down", services.output())
    # The match's telemetry reached the telemetry service under the player's online profile id.
    online_id = expect(output, r'^quillbrawler: online profile "(\w+)" status 2 error 0$', "run 1").group(1)
    started = named(admin_events(http, token), "MATCH_STARTED")
    if len(started) != 1 or started[0].get("uid") != online_id:
        fail("the telemetry service holds %s for the match, not one \"MATCH_STARTED\" of %s" % (started, online_id),
             output + "\n" + services.output())
    # What the match queued at its end and on the results screen, after the last timed upload, went up
    # as the program ended: the match's end with the board's kills, the experience and coins it paid.
    after_first = admin_events(http, token)
    finished = named(after_first, "MATCH_FINISHED")
    if len(finished) != 1 or finished[0].get("uid") != online_id or finished[0].get("Kills") != kills:
        fail("the telemetry service holds %s, not one \"MATCH_FINISHED\" of %s with %d kills" % (finished, online_id, kills),
             output + "\n" + services.output())
    for name in ("XP_EARNED", "CASH_EARNED", "SESSION_FINISHED"):
        if not named(after_first, name) or any(e.get("uid") != online_id for e in named(after_first, name)):
            fail("no \"%s\" of %s reached the telemetry service in run 1" % (name, online_id),
                 output + "\n" + services.output())
    if "the service did not take every event" in output:
        fail("run 1 says the telemetry service did not take its events", output)

    # Run 2: the service is up; the owed reports go out once the player is logged in.
    up = config(work, sample, game_port, "up.cfg")
    second = RunningProgram([program, "-headless", "-seed", "7", "-frames", "100000", "-cfg", up], env)
    RUNNING.append(second)
    second.wait_for(r"^community manager: set up; login states: Game Center 2, GlenwickLite 3$", "that it logged in", 120)
    owed = ["game service: G:1001 reported score quill.kills %d" % kills,
            "game service: G:1001 reported score quill.deaths %d" % deaths,
            "game service: G:1001 reported achievement quill.first_blood 100%"]
    if score:
        owed.append("game service: G:1001 reported score quill.score %d" % score)
    wait_received(services, second, owed)
    status = second.terminate()
    output = second.output()
    print(output)
    if status != 0:
        fail("run 2 ended with status %d" % status, output)
    if re.search(r"keeps for Game Center player G:1001:", output):
        fail("run 2's backup still keeps reports the service took", output)
    expect(output, r'^quillbrawler: online profile "%s" compared: kind \d$' % online_id, "run 2")
    expect_missions_restored_once(output, "run 2")

    # Run 3: nothing owed; first_blood went out once across the starts.
    third = RunningProgram([program, "-headless", "-seed", "7", "-frames", "100000", "-cfg", up], env)
    RUNNING.append(third)
    third.wait_for(r"^community manager: set up; login states: Game Center 2, GlenwickLite 3$", "that it logged in", 120)
    time.sleep(2)  # what the run would still send
    status = third.terminate()
    output = third.output()
    print(output)
    if status != 0:
        fail("run 3 ended with status %d" % status, output)
    expect_missions_restored_once(output, "run 3")
    started = named(admin_events(http, token), "MATCH_STARTED")
    after_third = admin_events(http, token)
    services.terminate()
    print("\n".join(received(services)))
    blood = [line for line in received(services) if "quill.first_blood" in line]
    if len(blood) != 1:
        fail("first_blood reached the service %d times across the starts" % len(blood), services.output())
    if len(started) != 1:
        fail("the match's \"MATCH_STARTED\" reached the telemetry service %d times across the starts" % len(started))
    # Nothing of run 1 went up again; each later start sent its own end of session.
    for name in ("MATCH_FINISHED", "XP_EARNED", "CASH_EARNED"):
        if len(named(after_third, name)) != len(named(after_first, name)):
            fail("\"%s\" reached the telemetry service %d times across the starts, %d in run 1"
                 % (name, len(named(after_third, name)), len(named(after_first, name))))
    if len(named(after_third, "SESSION_FINISHED")) != 3:
        fail("the telemetry service holds %d \"SESSION_FINISHED\" for three starts"
             % len(named(after_third, "SESSION_FINISHED")))
    if re.search(r"keeps for Game Center player G:1001:", output):
        fail("run 3's backup keeps reports", output)
    print("PASS")


if __name__ == "__main__":
    try:
        main()
    finally:
        for running in RUNNING:
            if running.run.poll() is None:
                running.run.kill()
        for folder in WORK:
            shutil.rmtree(folder, ignore_errors=True)
