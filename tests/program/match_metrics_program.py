#!/usr/bin/python3
"""The match's analytics in the program: quillbrawler_services plays the telemetry server on a free
loopback port and the program (uploads enabled by a package of online settings of the test's own)
plays the headless bot deathmatch to its end. The flow is the sample's "deathmatch.states" with one
step more, the developers' stand-in for the online login that names the user id the server files the
events under ("SetUserId" once the second start-up stage is done), read from a package of the
test's own mounted with the game's. The server receives one "MATCH_STARTED" and one
"MATCH_FINISHED", and as many "KILL" and "DEATH" events as the local player's kills and deaths on the
final scoreboard the program prints (a suicide sends neither); "MATCH_FINISHED" carries those counts
too. The server answers the first upload too late, so its events arrive twice under one telemetry
id: each is counted once. The player is "Ada", written by the game suite with the sample mission
"kill_3_enemies" running: the match completes it ("MISSION_COMPLETED") and the results launch the
next missions of the sample, each launch reporting every running mission ("MISSION_ACTIVE", the new
one at 0 seconds). Once the board stands the program prints what the profile's providers answer
layouts: "PlayerProfile" gives the match's experience from Ada's 1400 at its start and the score on
the board, "PlayerProfiles" names her. Usage: match_metrics_program.py <quillbrawler> <quillbrawler_services>
<quillbrawler_pack> <source data> <test_game_app>"""
import json
import os
import shutil
import re
import subprocess
import sys
import tempfile

from running_program import RunningProgram, fail
from telemetry_support import admin_events, named, pack, program_uploading_to, script_answer

USER = "ink-0002"

WORK = []


def add_login_flow(work, packer, source, config):
    """"match_metrics.states": the sample's deathmatch flow, the user id announced after the second
    stage, in the package "match_flow" that the configuration mounts beside the game's own."""
    flow = open(os.path.join(source, "qzb", "deathmatch.states"), encoding="utf-8").read()
    step = "TARVOCK_InitAfterDownloadData TARVOCK_ReloadLocations"
    if step not in flow:
        fail("the sample's deathmatch flow has no second-stage step to follow")
    flow = flow.replace(step, 'TARVOCK_InitAfterDownloadData { .trigger SetUserId .user_id "%s" } '
                        'TARVOCK_ReloadLocations' % USER, 1)
    flow_src = os.path.join(work, "flow_src")
    os.makedirs(os.path.join(flow_src, "qzb"))
    with open(os.path.join(flow_src, "qzb", "match_metrics.states"), "w", encoding="utf-8") as out:
        out.write(flow)
    text = open(config, encoding="utf-8").read()
    with open(os.path.join(flow_src, "GameApp.cfg"), "w", encoding="utf-8") as out:
        out.write(text)
    packed = os.path.join(work, "packed_flow")
    os.makedirs(packed)
    pack(packer, flow_src, packed, "GameApp.cfg", "match_flow", "qzb/match_metrics.states")
    data = os.path.join(os.path.dirname(os.path.dirname(config)), "bin", "data")
    for name in os.listdir(packed):
        if name.startswith("match_flow."):
            os.replace(os.path.join(packed, name), os.path.join(data, name))
    if '.Pak { .File @"core"' not in text:
        fail("the sample configuration names no \"core\" package")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text.replace('.Pak { .File @"core"', '.Pak { .File [ @"core" @"match_flow" ]', 1))


def main():
    program, services_program, packer, source, game_suite = sys.argv[1:6]
    work = tempfile.mkdtemp(prefix="qb_match_metrics_")
    WORK.append(work)
    services = RunningProgram([services_program, "--db", os.path.join(work, "services.db"), "--port", "0",
                               "--game-port", "0", "--directory-port", "0"], dict(os.environ))
    http = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    # The first upload is answered after the program has given up on it (5 s): it sends those events
    # again, and the server keeps both copies, as a busy server's late answer would have it.
    script_answer(http, token, category="ok", delay_ms=6000)
    quillbrawler, config = program_uploading_to(work, program, packer, source, http,
                                                ".max_items_to_send 200 .max_queued_items 1000")
    add_login_flow(work, packer, source, config)
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
               QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="TEST")
    os.makedirs(env["QOZ_SAVE_DIR"])
    os.makedirs(env["QOZ_CACHE_DIR"])
    written = subprocess.run([game_suite, "--gtest_also_run_disabled_tests",
                              "--gtest_filter=ProfilesModuleTest.DISABLED_WriteMissionPlayerForTheProgram"],
                             env=dict(os.environ, QOZ_PROFILE_OUT=env["QOZ_SAVE_DIR"]), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=120)
    if written.returncode != 0:
        fail("the profile with the running mission could not be written:\n" + written.stdout.decode(errors="replace"))
    run = RunningProgram([quillbrawler, "-headless", "-seed", "7", "-frames", "40000", "-cfg", config,
                          "-ActiveProfile", "Ada", "-GameStates", "match_metrics.states"], env)
    run.wait_for(r'entered state "results"', "that the match ended", 170)
    row = run.wait_for(r"^quillbrawler:   \d+\. Ada \(team -?\d+\): score (\d+), kills (\d+), deaths (\d+)",
                       "the local player's row of the final scoreboard", 10)
    kills, deaths = int(row.group(2)), int(row.group(3))
    # A headless run ends by itself once its board stands; a signal then would only cut its end short.
    # What it uploaded has arrived by then.
    status = run.wait_end("once its match was over", 90)
    # The uploader sends an event again when an answer comes too late; the server keeps both copies.
    # An event is one telemetry id.
    received = admin_events(http, token)
    events = list({e.get("tid"): e for e in received}.values())
    services.terminate()
    print(run.output())
    print(json.dumps([e for e in events if e.get("event") != "KILL" and e.get("event") != "DEATH"], indent=1))
    if status != 0:
        fail("the run ended with status %d" % status)
    started, finished = named(events, "MATCH_STARTED"), named(events, "MATCH_FINISHED")
    if len(started) != 1 or len(finished) != 1:
        fail("expected one \"MATCH_STARTED\" and one \"MATCH_FINISHED\", got %d and %d" % (len(started), len(finished)))
    got_kills, got_deaths = len(named(events, "KILL")), len(named(events, "DEATH"))
    print("scoreboard: kills %d, deaths %d; events: KILL %d, DEATH %d (%d received, %d distinct)"
          % (kills, deaths, got_kills, got_deaths, len(received), len(events)))
    if len(received) == len(events):
        fail("the upload answered late was not sent again: %d events received, each once" % len(received))
    if kills == 0 or got_kills != kills or got_deaths != deaths:
        fail("the kill and death events do not match the scoreboard: %s" % json.dumps(
            [e for e in received if e.get("event") in ("KILL", "DEATH")]))
    if finished[0].get("Kills") != kills or finished[0].get("Abandoned") is not False and \
            finished[0].get("Abandoned") != "false":
        fail("\"MATCH_FINISHED\" does not carry the match: %s" % json.dumps(finished[0]))
    if started[0].get("Type") != "SP" or not re.match(r"^\S+$", str(started[0].get("ActiveWeapon", ""))):
        fail("\"MATCH_STARTED\" does not carry the match: %s" % json.dumps(started[0]))
    for event in named(events, "KILL") + named(events, "DEATH"):
        if not event.get("Weapon") or event.get("uid") != USER:
            fail("a kill without its weapon: %s" % json.dumps(event))
    completed, active = named(events, "MISSION_COMPLETED"), named(events, "MISSION_ACTIVE")
    print("missions: %s" % json.dumps([[e.get("event"), e.get("Mission"), e.get("MCSecondsActive", e.get("SecondsActive"))]
                                       for e in completed + active]))
    if len(completed) != 1 or completed[0].get("Mission") != "kill_3_enemies" or \
            not isinstance(completed[0].get("MCSecondsActive"), int) or completed[0].get("uid") != USER:
        fail("the running mission's completion did not reach the server: %s" % json.dumps(completed))
    # The profile holds one running mission and two empty slots: the start fills them one by one
    # (1, 2, then 3 running missions reported), and the results put a new mission in the completed
    # one's slot (the three running ones reported again, the new one just launched).
    launched = set(e.get("Mission") for e in active if e.get("SecondsActive") == 0)
    after_match = [e.get("Mission") for e in active if e.get("tid", -1) > finished[0].get("tid", 1 << 30)]
    if len(active) != 8 or launched != {"kill_3_enemies", "ink_collector", "window_shopper", "reed_marksman"} or \
            sorted(after_match) != ["ink_collector", "reed_marksman", "window_shopper"]:
        fail("the missions launched at the start and on the results did not reach the server: %s" % json.dumps(active))
    output = run.output()
    shown = re.search(r'^quillbrawler: profile providers: PlayerProfile: level "[^"]* (\d+)", Match_XP "\+(\d+)", '
                      r'Match_Grind "\+\d+", Match_Score "\+(\d+)", username "[^"]*", grind_coins \d+, '
                      r'premium_coins \d+, experience_points (\d+), num_notifications 0, level maximum (\d+)$',
                      output, re.M)
    if not shown:
        fail("the program did not print what \"PlayerProfile\" answers")
    level, match_xp, match_score, xp, maximum = (int(g) for g in shown.groups())
    if match_xp != xp - 1400 or match_score != int(row.group(1)) or level < 7 or maximum != level + 1:
        fail("\"PlayerProfile\" does not answer for the match: %s" % shown.group(0))
    if not re.search(r'^quillbrawler: profile providers: PlayerProfiles: type "Ada", Alias "Ada", ', output, re.M) or \
            not re.search(r"^quillbrawler: profile providers: PlayerEquipmentProvider: \d+ rows", output, re.M):
        fail("the program did not print what \"PlayerProfiles\" and \"PlayerEquipmentProvider\" answer")
    print("match_metrics_program: ok")


if __name__ == "__main__":
    try:
        main()
    finally:
        # The run's folder holds a copy of the program and its data: gone, pass or fail.
        for folder in WORK:
            shutil.rmtree(folder, ignore_errors=True)
