#!/usr/bin/python3
"""A live event in the program, end to end: quillbrawler_services plays the online services on free
ports (told the game in place of the sample "LOCAL" online settings' ones) with the sample's "inkpot_rally" in its events
table (running from an hour ago for a week, on its own clock). The program, in the "LOCAL"
environment with a package of online settings that also enables the telemetry uploads there, plays
the sample flow "event_match.states"
headless (with the developers' login step that names the telemetry user, as the match-metrics test
does): it takes the services' time, asks them for the active event, launches the rally new, and the
bot deathmatch completes tier 1 (three kills): its prizes become claimable, "TOURNAMENT_TIER_ACHIEVED"
reaches the telemetry server with the event and the tier, and the match is counted. The profile file
keeps it in user-profile slot 2: a second run launches the rally from the saved progress at tier 2,
with the match counted and the prizes still to claim. Usage: events_program.py <quillbrawler>
<quillbrawler_services> <quillbrawler_pack> <source data> <test_game_app>"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

from running_program import RunningProgram, fail
from running_program import start_services as start_free_services
from telemetry_support import admin_events, link_tree, named, pack

USER = "ink-0178"
WORK = []


def admin(port, token, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d/admin%s" % (port, path), data=json.dumps(body).encode(),
                                     method="POST", headers={"Authorization": "Bearer " + token,
                                                             "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.loads(reply.read().decode())


def start_services(program, work):
    """The services on free ports, their state in work/services.db."""
    return start_free_services(program, os.path.join(work, "services.db"))


def services_time(port):
    with urllib.request.urlopen("http://127.0.0.1:%d/online/time" % port, timeout=10) as answer:
        return int(json.loads(answer.read())["serverTime"])


def program_against(work, program, packer, source, http):
    """The program beside a data folder of its own, with a package mounted over the sample's that
    holds the online settings of "LOCAL" (the telemetry uploads enabled) and the flow with the login step.
    The game services read the core package's settings, which already point at the same port."""
    bin_dir = os.path.join(work, "bin")
    link_tree(os.path.join(os.path.dirname(program), "data"), os.path.join(bin_dir, "data"))
    shutil.copy2(program, os.path.join(bin_dir, "quillbrawler"))
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "qzb"))
    config = open(os.path.join(source, "GameApp.cfg"), encoding="utf-8").read().rstrip()
    if not config.endswith("}") or '.Pak { .File @"core"' not in config:
        fail("the sample configuration has changed its shape")
    # The settings as the telemetry tests mount theirs, the flow as the match-metrics test does.
    config = config[:-1] + '  .Mount_ExtraPaks [ "events_settings" ]\n}\n'
    config = config.replace('.Pak { .File @"core"', '.Pak { .File [ @"core" @"events_flow" ]', 1)
    with open(os.path.join(src, "GameApp.cfg"), "w", encoding="utf-8") as out:
        out.write(config)
    with open(os.path.join(src, "qzb", "online_settings"), "w", encoding="utf-8") as out:
        out.write('{ .OnlineSettings {\n'
                  '  .RemoteTimeServerSettings { .LOCAL { .Url "http://127.0.0.1/online" .Port %d } }\n'
                  '  .GameServicesSettings { .LOCAL { .Url "http://127.0.0.1/online" .Port %d .ServerVersion "" } }\n'
                  '  .TelemetrySettings { .LOCAL { .Url "http://127.0.0.1/telemetry" .Port %d .module_enabled true'
                  ' .min_time_to_upload 500 .max_items_to_send 200 .max_queued_items 1000 } } } }\n'
                  % (http, http, http))
    flow = open(os.path.join(source, "qzb", "event_match.states"), encoding="utf-8").read()
    step = "TARVOCK_InitAfterDownloadData TARVOCK_ReloadLocations"
    if step not in flow:
        fail("the sample's event flow has no second-stage step to follow")
    flow = flow.replace(step, 'TARVOCK_InitAfterDownloadData { .trigger SetUserId .user_id "%s" } '
                        'TARVOCK_ReloadLocations' % USER, 1)
    with open(os.path.join(src, "qzb", "events_test.states"), "w", encoding="utf-8") as out:
        out.write(flow)
    for package, document in (("events_settings", "qzb/online_settings"), ("events_flow", "qzb/events_test.states")):
        packed = os.path.join(work, "packed_" + package)
        os.makedirs(packed)
        pack(packer, src, packed, "GameApp.cfg", package, document)
        for name in os.listdir(packed):
            if name.startswith(package + "."):
                shutil.move(os.path.join(packed, name), os.path.join(bin_dir, "data", name))
    return os.path.join(bin_dir, "quillbrawler"), os.path.join(src, "GameApp.cfg")


def play(quillbrawler, config, env, what):
    run = RunningProgram([quillbrawler, "-headless", "-seed", "7", "-frames", "40000", "-cfg", config,
                          "-ActiveProfile", "Ada", "-GameStates", "events_test.states"], env)
    launched = run.wait_for(r'^quillbrawler: live event "inkpot_rally" launched \(Active\): tier (\d+) of 2, '
                            r'completion ([0-9.]+), (\d+) matches played, (\d+) prizes to claim, (new|saved progress)$',
                            "that it launched the rally (%s)" % what, 120)
    run.wait_for(r'entered state "results"', "that the match ended (%s)" % what, 170)
    status = run.wait_end("once its match was over (%s)" % what, 90)
    output = run.output()
    if status != 0:
        fail("the %s ended with status %d" % (what, status), output)
    return launched, output


def main():
    program, services_program, packer, source, game_suite = sys.argv[1:6]
    work = tempfile.mkdtemp(prefix="qb_events_")
    WORK.append(work)
    services = start_services(services_program, work)
    http = services.port
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    now = services_time(http)
    admin(http, token, "/online/events", {"events": [{"eventId": "inkpot_rally", "startTime": now - 3600,
                                                      "endTime": now + 7 * 86400}]})
    with urllib.request.urlopen("http://127.0.0.1:%d/online/event" % http, timeout=10) as answer:
        listed = json.loads(answer.read())
    if [e.get("eventId") for e in listed.get("Events", [])] != ["inkpot_rally"]:
        fail("the services do not list the rally as the active event: %s" % json.dumps(listed))
    quillbrawler, config = program_against(work, program, packer, source, http)
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                 QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL"))
    os.makedirs(env["QOZ_SAVE_DIR"])
    os.makedirs(env["QOZ_CACHE_DIR"])
    written = subprocess.run([game_suite, "--gtest_also_run_disabled_tests",
                              "--gtest_filter=ProfilesModuleTest.DISABLED_WriteMissionPlayerForTheProgram"],
                             env=dict(os.environ, QOZ_PROFILE_OUT=env["QOZ_SAVE_DIR"]), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=120)
    if written.returncode != 0:
        fail("the player could not be written:\n" + written.stdout.decode(errors="replace"))

    first, output = play(quillbrawler, config, env, "first run")
    print(output)
    if first.group(1) != "1" or first.group(3) != "0" or first.group(5) != "new":
        fail("the first run did not launch the rally new at tier 1: " + first.group(0))
    if not re.search(r'^quillbrawler: live event "inkpot_rally": tier 1 completed$', output, re.M):
        fail("the match did not complete tier 1 of the rally", output)
    prizes = re.findall(r"^quillbrawler: live event prize claimable: (\S+) x(-?\d+) until (\d+)$", output, re.M)
    if sorted(p[0] for p in prizes) != ["hand_grenade", "ink_hood"] or \
            any(int(p[2]) < now + 47 * 3600 or int(p[2]) > now + 49 * 3600 + 600 for p in prizes):
        fail("tier 1's prizes did not become claimable for 48 hours: %s" % prizes, output)
    played = re.search(r'^quillbrawler: live event "inkpot_rally": match played, tier 2, completion ([0-9.]+)$',
                       output, re.M)
    if not played or float(played.group(1)) < 0.5:
        fail("the match was not counted by the rally", output)
    # The uploads of the run have arrived once it ended by itself.
    deadline = time.time() + 30
    while True:
        tiers = named(admin_events(http, token), "TOURNAMENT_TIER_ACHIEVED")
        if tiers or time.time() > deadline:
            break
        time.sleep(1)
    print(json.dumps(tiers, indent=1))
    if len({e.get("tid") for e in tiers}) != 1 or tiers[0].get("Tournament") != "inkpot_rally" or \
            str(tiers[0].get("TTATier")) != "1" or tiers[0].get("uid") != USER:
        fail("\"TOURNAMENT_TIER_ACHIEVED\" for the rally's tier 1 did not reach the telemetry server")

    second, output = play(quillbrawler, config, env, "second run")
    services.terminate()
    print(output)
    if second.group(1) != "2" or int(second.group(3)) < 1 or second.group(5) != "saved progress" or \
            float(second.group(2)) < 0.5 or second.group(4) != "2":
        fail("the second run did not launch the rally from its saved progress: " + second.group(0))
    print("events_program: ok")


if __name__ == "__main__":
    try:
        main()
    finally:
        for folder in WORK:
            shutil.rmtree(folder, ignore_errors=True)
