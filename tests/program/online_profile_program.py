#!/usr/bin/python3
"""The online profile in the program, two devices of one player: quillbrawler_services runs on free
ports, told the game in place of the sample "LOCAL" online settings' ones, and plays the platform game service
(its player "G:1001"); two instances of the game ("-GameInstance 1" and "2", each with its own save
folder, so its own profile file and device id) run "online_profile.states" headless. Device 1
registers, attaches the player's game-service id (with the service's proof of it) and uploads;
device 2 registers a profile of its own, finds the same id on device 1's profile, merges into it and
ends in status 3 on the merged profile. Each device run again keeps its "user_id" and comes back in
step (device 1, which played before the merge, through the player's choice), and so does device 1
after the services were restarted; a gold grant of the operator
("--grant gold") reaches the player with the next stats. Usage:
online_profile_program.py <quillbrawler> <quillbrawler_services> <GameApp.cfg>"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

from running_program import RunningProgram, fail
from running_program import start_services as start_free_services


def admin(services, token, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (services.port, path), data=json.dumps(body).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read().decode()


def start_services(program, work):
    """The services on free ports, their state in work/services.db: (services, game port, admin token)."""
    services = start_free_services(program, os.path.join(work, "services.db"))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    return services, services.game_port, token


def configure(sample, work, game):
    text = open(sample, encoding="utf-8").read()
    text, count = re.subn(r"(\.GameCenter \{[^}]*\.Port )\d+", r"\g<1>%d" % game, text)
    if count != 1:
        fail("the sample configuration has no \"GameCenter\" port")
    config = os.path.join(work, "GameApp-%d.cfg" % game)
    with open(config, "w", encoding="utf-8") as out:
        out.write(text)
    return config


def run_device(program, services, config, work, device, wait_order=0):
    """One run of a device until its profile is in step and its stats came (or it failed)."""
    save = os.path.join(work, "device%d" % device) + "/"
    os.makedirs(save, exist_ok=True)
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=save, QOZ_ONLINE_ENVIRONMENT="LOCAL"))
    run = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", config, "-GameInstance", str(device),
                          "-GameStates", "online_profile.states"], env)
    try:
        run.wait_for(r'^quillbrawler: online profile "[0-9a-f]+": uploaded$', "device %d's upload" % device, 90)
        run.wait_for(r'^quillbrawler: online profile "[0-9a-f]+": stats retrieved', "device %d's stats" % device, 30)
        if wait_order:
            run.wait_for(r'^quillbrawler: online profile "[0-9a-f]+": order 0 of %d applied$' % wait_order,
                         "device %d's granted order" % device, 30)
    finally:
        run.terminate(20)
    return run.output()


def statuses(output):
    return re.findall(r'^quillbrawler: online profile "([0-9a-f]*)" status (\d) error (\d)$', output, re.M)


def main():
    program, services_program, sample = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="qb_online_profile_")
    services, game, token = start_services(services_program, work)
    try:
        admin(services, token, "/admin/gamecenter/players", {"id": "G:1001", "alias": "Inkwell", "secret": "s3cret"})
        config = configure(sample, work, game)

        first = run_device(program, services, config, work, 1)
        print(first)
        s = statuses(first)
        if not s or s[-1][1:] != ("3", "0"):
            fail("device 1 did not end in step (status 3)", first)
        profile = s[-1][0]
        # The registered copy agrees with the local profile, or is behind it by the device's own saves.
        if not re.search(r'^quillbrawler: online profile "%s" compared: kind [01]$' % profile, first, re.M):
            fail("device 1's registered copy did not agree with its own", first)

        second = run_device(program, services, config, work, 2)
        print(second)
        if not re.search(r'^quillbrawler: online profile "[0-9a-f]+": the token is profile "%s"\'s$' % profile,
                         second, re.M):
            fail("device 2 did not find the player's token on device 1's profile", second)
        if not re.search(r'^quillbrawler: online profile "%s" compared: kind 5$' % profile, second, re.M):
            fail("device 2 did not download the merged profile", second)
        s = statuses(second)
        if not s or s[-1] != (profile, "3", "0"):
            fail("device 2 did not end in status 3 on the merged profile %s" % profile, second)

        # The operator grants gold; the next stats carry it.
        granted = subprocess.run([services_program, "--db", os.path.join(work, "services.db"), "--grant", "gold",
                                  profile, "70"], capture_output=True, text=True, timeout=30)
        if granted.returncode != 0:
            fail("--grant failed", granted.stdout + granted.stderr)

        # Restarted, each device keeps its user id and comes back in step without a conflict.
        for device in (1, 2):
            again = run_device(program, services, config, work, device, 70 if device == 1 else 0)
            print(again)
            s = statuses(again)
            # Device 1 played before the merge: its copy and the merged one are the player's to choose
            # between (the flow takes the online one); device 2's copy is the merged one.
            if not s or s[-1] != (profile, "3", "0") or any(p != profile for p, _, _ in s):
                fail("device %d restarted did not come back in step on %s" % (device, profile), again)
            if device == 2 and not re.search(r"compared: kind [01]$", again, re.M):
                fail("device 2's copy did not agree with the merged profile", again)

        # The services restarted keep everything.
        services.terminate()
        services, game, token = start_services(services_program, work)
        config = configure(sample, work, game)
        again = run_device(program, services, config, work, 1)
        print(again)
        s = statuses(again)
        if not s or s[-1] != (profile, "3", "0"):
            fail("device 1 did not come back in step after the services' restart", again)
    finally:
        services.terminate()
        shutil.rmtree(work, ignore_errors=True)
    print("PASS: two devices share the online profile %s" % profile)


if __name__ == "__main__":
    main()
