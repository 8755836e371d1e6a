#!/usr/bin/python3
"""The community's achievement and score reports across two runs of the program against the platform
game service of quillbrawler_services (its state in one SQLite file, the player "G:1001").
The first run ("community_reports.states") logs the player in; then the service is stopped (SIGSTOP: it
holds the connection and answers nothing) and the developers' console raises "Report": the social
bridge turns two words of the achievements module on "ink_master" (30 %, 40 %) and the results of two
single-player matches (scores 900 and 1250, kills 3 and 5, deaths 1 and 2) into reports, which wait for an answer
that does not come. The run ends: its backup keeps the player's reports, the larger value of each.
The stopped service is killed (what it held unread goes with it) and another one starts on the same
database; the second run logs in and the service receives exactly one report of each, with the larger
values: "quill.ink_master" 40 %, "quill.score" 1250, "quill.kills" 5, "quill.deaths" 2. The second run's backup owes
the player nothing more.
Usage: community_runs_program.py <quillbrawler> <quillbrawler_services> <quillbrawler_dbg> <GameApp.cfg>"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

from game_center_port import with_game_center_port
from running_program import RunningProgram, fail

SECRET = "quills-two-runs"
BACKUP = "save/CommMgrBackUp.dat"
KEPT = ("community manager: %s keeps for Game Center player G:1001: achievement ink_master 40%% "
        "score LB_SINGLE_PLAYER 1250 score LB_KILLS 5 score LB_DEATHS 2" % BACKUP)
EXPECTED = ["game service: G:1001 reported achievement quill.ink_master 40%",
            "game service: G:1001 reported score quill.score 1250",
            "game service: G:1001 reported score quill.kills 5",
            "game service: G:1001 reported score quill.deaths 2"]
WORK = []
RUNNING = []


def start_services(database):
    services = RunningProgram([SERVICES, "--db", database, "--port", "0", "--game-port", "0"], dict(os.environ))
    RUNNING.append(services)
    http = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
    game = int(services.wait_for(r"^services game 127\.0\.0\.1:(\d+)", "its game service port", 20).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    return services, http, game, token


def config_for(work, sample, game_port, name):
    """The sample configuration with the game service's port and a debug console granted to SECRET."""
    text = with_game_center_port(sample, game_port).rstrip()
    if not text.endswith("}"):
        fail("the sample configuration does not end with a dictionary")
    # "Publish" 0: the multicast announcement would leave 127.0.0.1.
    text = text[:-1] + ('  .Dbg_Server { .PublishName "runs" .Publish 0 .Secret "%s" '
                        '.Services { .Command { .Enabled 1 } } }\n}\n' % SECRET)
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


def start_game(work, config):
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    game = RunningProgram([PROGRAM, "-headless", "-frames", "1000000", "-cfg", config, "-GameStates",
                           "community_reports.states", "-DbgPort", "0"], env)
    RUNNING.append(game)
    return game


def logged_in(game, what):
    game.wait_for(r"^community manager: set up; login states: Game Center 2, GlenwickLite 3$",
                  "that %s logged Game Center in" % what, 120)


def reports(services):
    return [line.rstrip("\n") for line in list(services.lines) if line.startswith("game service: ")]


def end(program, what):
    status = program.terminate()
    if status != 0:
        fail("%s ended with status %d" % (what, status), program.output())
    return program.output()


def main():
    global PROGRAM, SERVICES
    PROGRAM, SERVICES, tool, sample_path = sys.argv[1:5]
    sample = open(sample_path, encoding="utf-8").read()
    work = tempfile.mkdtemp(prefix="qb_community_runs_")
    WORK.append(work)
    os.makedirs(os.path.join(work, "save"))
    os.makedirs(os.path.join(work, "cache"))
    database = os.path.join(work, "services.db")

    services, http, game_port, token = start_services(database)
    request = urllib.request.Request("http://127.0.0.1:%d/admin/gamecenter/players" % http,
                                     data=json.dumps({"id": "G:1001", "alias": "Inkwell", "secret": "s3cret"}).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    urllib.request.urlopen(request, timeout=10).read()

    # The first run: logged in, then the service stops answering before anything is reported.
    first = start_game(work, config_for(work, sample, game_port, "first.cfg"))
    port = first.wait_for(r"debug server on 127\.0\.0\.1:(\d+)", "where its debug server listens", 120).group(1)
    logged_in(first, "the first run")
    services.run.send_signal(signal.SIGSTOP)
    raised = subprocess.run([tool, "-host", "127.0.0.1", "-port", port, "-secret", SECRET, "RaiseAction", "Report"],
                            capture_output=True, text=True, timeout=60)
    if raised.returncode != 0:
        fail("the console did not raise \"Report\" (%d)" % raised.returncode, raised.stdout + raised.stderr)
    first.wait_for(r'(?i)^quillbrawler: entered state "reported"$', "that it reported", 120)
    output = end(first, "the first run")
    print(output)
    # Names print in the spelling the string table met first.
    if not re.search("^" + re.escape(KEPT) + "$", output, re.M | re.I):
        fail("the first run's backup does not keep the player's reports", output)
    # What the stopped service held unread goes with it: only the backup carries the reports on.
    services.run.kill()
    services.wait_end("on SIGKILL", 30)
    if reports(services):
        fail("the stopped service took reports: %s" % reports(services), services.output())

    # The second run, with the service up again on the same database.
    services, http, game_port, token = start_services(database)
    second = start_game(work, config_for(work, sample, game_port, "second.cfg"))
    logged_in(second, "the second run")
    deadline = time.time() + 120
    while time.time() < deadline and not all(line in reports(services) for line in EXPECTED):
        if second.run.poll() is not None:
            break
        time.sleep(0.2)
    output = end(second, "the second run")
    print(output)
    if re.search(r"^community manager: %s keeps for Game Center player G:1001:" % re.escape(BACKUP), output, re.M | re.I):
        fail("the second run's backup still owes the player reports", output)
    end(services, "the services")
    received = reports(services)
    print("\n".join(received))
    if sorted(received) != sorted(EXPECTED):
        fail("the game service received %s, not one report of each: %s" % (received, EXPECTED), services.output())
    print("PASS")


if __name__ == "__main__":
    try:
        main()
    finally:
        for program in RUNNING:
            if program.run.poll() is None:
                program.run.send_signal(signal.SIGCONT)
                program.run.kill()
        for folder in WORK:
            shutil.rmtree(folder, ignore_errors=True)
