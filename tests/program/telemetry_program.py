#!/usr/bin/python3
"""Metrics and telemetry in the program: quillbrawler_services plays the telemetry server on a free
loopback port; a package of online settings of the test's own (environment "TEST": uploads enabled,
"Url" and "Port" at that server) is mounted over the sample's, and the save holds a profile with one
player. Two headless runs of "telemetry.states": the first one's "om_load" reaches the server with its
user id; the "SESSION_FINISHED" that run queues at its end is written to disk and arrives with the
second run, once; the second run's own stays parked for the next. Both runs announce usage sharing
on. Usage: telemetry_program.py <quillbrawler> <quillbrawler_services> <quillbrawler_pack> <source data>"""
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

USER = "ink-0001"


def admin_events(port, token):
    request = urllib.request.Request("http://127.0.0.1:%d/admin/telemetry/events" % port,
                                     headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read().decode())["events"]


def named(events, name):
    return [e for e in events if e.get("event") == name]


def link_tree(source, target):
    """The program's data folder, linked file by file where the file system allows."""
    for root, _dirs, files in os.walk(source):
        out = os.path.join(target, os.path.relpath(root, source))
        os.makedirs(out, exist_ok=True)
        for name in files:
            try:
                os.link(os.path.join(root, name), os.path.join(out, name))
            except OSError:
                shutil.copy2(os.path.join(root, name), os.path.join(out, name))


def pack(packer, source, output, configuration, package, *documents):
    result = subprocess.run([packer, source, output, "sgx", configuration, package] + list(documents),
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("quillbrawler_pack failed", result.stdout + result.stderr)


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
    services = RunningProgram([services_program, "--db", os.path.join(work, "services.db"), "--port", "0",
                               "--game-port", "0", "--directory-port", "0"], dict(os.environ))
    http = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)

    # The program beside a data folder of its own, with the test's package of online settings.
    bin_dir = os.path.join(work, "bin")
    link_tree(os.path.join(os.path.dirname(program), "data"), os.path.join(bin_dir, "data"))
    os.link(program, os.path.join(bin_dir, "quillbrawler")) if os.stat(program).st_dev == os.stat(work).st_dev \
        else shutil.copy2(program, os.path.join(bin_dir, "quillbrawler"))
    settings_src = os.path.join(work, "settings_src")
    os.makedirs(os.path.join(settings_src, "qzb"))
    config = open(os.path.join(source, "GameApp.cfg"), encoding="utf-8").read().rstrip()
    if not config.endswith("}"):
        fail("the sample configuration does not end its dictionary")
    config = config[:-1] + '  .Mount_ExtraPaks [ "telemetry_test" ]\n}\n'
    with open(os.path.join(settings_src, "GameApp.cfg"), "w", encoding="utf-8") as out:
        out.write(config)
    with open(os.path.join(settings_src, "qzb", "online_settings"), "w", encoding="utf-8") as out:
        out.write('{ .OnlineSettings { .TelemetrySettings { .TEST { .Url "http://127.0.0.1/telemetry" .Port %d '
                  '.module_enabled true .min_time_to_upload 500 } } } }\n' % http)
    packed = os.path.join(work, "packed")
    os.makedirs(packed)
    pack(packer, settings_src, packed, "GameApp.cfg", "telemetry_test", "qzb/online_settings")
    for name in os.listdir(packed):
        if name.startswith("telemetry_test."):
            shutil.move(os.path.join(packed, name), os.path.join(bin_dir, "data", name))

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
    argv = [os.path.join(bin_dir, "quillbrawler"), "-headless", "-frames", "100000", "-cfg",
            os.path.join(settings_src, "GameApp.cfg"), "-GameStates", "telemetry.states"]
    outputs = []
    for run_number, (name, count) in enumerate((("om_load", 1), ("SESSION_FINISHED", 1)), start=1):
        run = RunningProgram(argv, env)
        run.wait_for(r'(?i)entered state "sharing"', "that sharing is on", 60)
        events = wait_events(http, token, name, count, run)
        if run_number == 2:
            events = wait_events(http, token, "om_load", 2, run)
            time.sleep(1.5)  # anything else the run would upload
        status = run.terminate()
        outputs.append(run.output())
        if status != 0:
            services.terminate()
            fail("run %d ended with status %d" % (run_number, status), run.output())
        if run_number == 1 and named(admin_events(http, token), "SESSION_FINISHED"):
            services.terminate()
            fail("the first run's session finished before its end", run.output())
    events = admin_events(http, token)
    services.terminate()
    print("".join(outputs))
    print(json.dumps(events, indent=1))
    loads, finished = named(events, "om_load"), named(events, "SESSION_FINISHED")
    if len(loads) != 2 or len(finished) != 1:
        fail("expected 2 \"om_load\" and 1 \"SESSION_FINISHED\", got %d and %d" % (len(loads), len(finished)))
    for event in loads + finished:
        if event.get("uid") != USER or not isinstance(event.get("event_date"), (int, float)):
            fail("an event without its user id or date: %s" % json.dumps(event))
    if loads[0].get("Platform") is None or "XP" not in finished[0]:
        fail("the events lack their parameters: %s" % json.dumps(loads[0]))
    if len(named(events, "MODE_ENTERED")) != 2:
        fail("each run's \"MODE_ENTERED\" should arrive once")
    print("telemetry_program: ok")


if __name__ == "__main__":
    main()
