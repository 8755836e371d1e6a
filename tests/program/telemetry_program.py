#!/usr/bin/python3
"""Metrics and telemetry in the program: quillbrawler_services plays the telemetry server on a free
loopback port; a package of online settings of the test's own (environment "TEST": uploads enabled,
"Url" and "Port" at that server) is mounted over the sample's, and the save holds a profile with one
player. Two headless runs of "telemetry.states": the first one's "om_load" reaches the server with its
user id; the server then stops, so the "SESSION_FINISHED" that run queues at its end is not taken
(the run says so) and is written to disk; the server comes back on the same port and database, and
that event arrives with the second run, once; the second run's own goes up as that run ends. Both runs
announce usage sharing on. Usage: telemetry_program.py <quillbrawler> <quillbrawler_services> <quillbrawler_pack> <source data>"""
import json
import os
import shutil
import sys
import tempfile
import time

from running_program import RunningProgram, fail
from telemetry_support import admin_events, named, pack, program_uploading_to

USER = "ink-0001"

WORK = []


def wait_events(port, token, name, count, run, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        events = admin_events(port, token)
        if len(named(events, name)) >= count:
            return events
        if run.run.poll() is not None:
            break
        time.sleep(0.2)
    run.run.kill()
    fail("the server did not receive %d \"%s\"" % (count, name), run.output())


def main():
    program, services_program, packer, source = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="qb_telemetry_")
    WORK.append(work)
    def start_services(port):
        running = RunningProgram([services_program, "--db", os.path.join(work, "services.db"), "--port", str(port),
                                  "--game-port", "0", "--directory-port", "0"], dict(os.environ))
        bound = int(running.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
        return running, bound, running.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)

    services, http, token = start_services(0)

    # The program beside a data folder of its own, with the test's package of online settings.
    quillbrawler, config = program_uploading_to(work, program, packer, source, http)

    # A profile with one active player, so that sessions report their end.
    profile_src = os.path.join(work, "profile_src")
    os.makedirs(profile_src)
    with open(os.path.join(profile_src, "profile.dat"), "w", encoding="utf-8") as out:
        out.write('{ .profile { .version 1 .active 0 .profiles [ { .name "Ada" .Alias "Ada" .body_type female '
                  '.stats { .experience_points [ add 150 ] } } ] } }\n')
    save = os.path.join(work, "save")
    os.makedirs(save)
    pack(packer, profile_src, save, "profile.dat", "unused")

    env = dict(os.environ, QOZ_SAVE_DIR=save + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/",
               QOZ_ONLINE_ENVIRONMENT="TEST")
    argv = [quillbrawler, "-headless", "-frames", "100000", "-cfg", config, "-GameStates", "telemetry.states"]
    outputs = []
    for run_number, (name, count) in enumerate((("om_load", 1), ("SESSION_FINISHED", 1)), start=1):
        run = RunningProgram(argv, env)
        run.wait_for(r'(?i)entered state "sharing"', "that sharing is on", 60)
        events = wait_events(http, token, name, count, run)
        if run_number == 2:
            events = wait_events(http, token, "om_load", 2, run)
            time.sleep(1.5)  # anything else the run would upload
        else:
            if named(events, "SESSION_FINISHED"):
                services.terminate()
                fail("the first run's session finished before its end", run.output())
            services.terminate()
        status = run.terminate()
        outputs.append(run.output())
        if status != 0:
            services.terminate()
            fail("run %d ended with status %d" % (run_number, status), run.output())
        if run_number == 1:
            kept = "quillbrawler: telemetry: the service did not take every event before the end; the rest is kept " \
                   "for the next start"
            if run.output().count(kept) != 1:
                fail("the first run did not say once that its last events are kept", run.output())
            services, _, token = start_services(http)
    events = admin_events(http, token)
    services.terminate()
    print("".join(outputs))
    print(json.dumps(events, indent=1))
    loads, finished = named(events, "om_load"), named(events, "SESSION_FINISHED")
    if len(loads) != 2 or len(finished) != 2:
        fail("expected 2 \"om_load\" and 2 \"SESSION_FINISHED\", got %d and %d" % (len(loads), len(finished)))
    for event in loads + finished:
        if event.get("uid") != USER or not isinstance(event.get("event_date"), (int, float)):
            fail("an event without its user id or date: %s" % json.dumps(event))
    if loads[0].get("Platform") is None or "XP" not in finished[0]:
        fail("the events lack their parameters: %s" % json.dumps(loads[0]))
    if len(named(events, "MODE_ENTERED")) != 2:
        fail("each run's \"MODE_ENTERED\" should arrive once")
    print("telemetry_program: ok")


if __name__ == "__main__":
    try:
        main()
    finally:
        # The run's folder holds a copy of the program and its data: gone, pass or fail.
        for folder in WORK:
            shutil.rmtree(folder, ignore_errors=True)
