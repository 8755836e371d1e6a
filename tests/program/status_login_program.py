#!/usr/bin/python3
"""The servers' status answer decides whether a start logs in to the online profile service:
quillbrawler_services on free ports, the "LOCAL" environment on its port, its status message set with
logins allowed. Run 1, a first start (title, the character screens): the online profile starts and is
in step with the service. Run 2, the same save, the servers now refusing logins: the message shows on
its screen before the title, and the online profile does not start. Each run is bounded and has its
own save, cache and data-home folders.
Usage: status_login_program.py <quillbrawler> <quillbrawler_services>"""
import os
import re
import shutil
import sys
import tempfile
import time

from game_center_port import admin_post
from running_program import RunningProgram, fail

RUNNING = []
WORK = []


def start(program, env, keys):
    """One start until the title or the main menu, and a little after; its exit status and output."""
    run = RunningProgram([program, "-headless", "-frames", "100000", "-ScriptKey", keys], env)
    RUNNING.append(run)
    run.wait_for(r'(?i)^quillbrawler: entered state "(title|home)"$', "the title or the main menu", 180)
    time.sleep(3)  # an online profile the run would start has begun by now
    status = run.terminate()
    return status, run.output()


def main():
    program, services_program = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="qb_status_login_")
    WORK.append(work)
    for folder in ("save", "cache", "home"):
        os.makedirs(os.path.join(work, folder))
    services = RunningProgram([services_program, "--db", os.path.join(work, "services.db"), "--port", "0",
                               "--game-port", "0", "--ntp-port", "0", "--directory-port", "0"], dict(os.environ))
    RUNNING.append(services)
    http = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
               QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", XDG_DATA_HOME=os.path.join(work, "home"),
               QOZ_ONLINE_ENVIRONMENT="LOCAL", QOZ_SERVICES_PORT=str(http))
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    message = "Servers closed for maintenance"

    admin_post(http, token, "/admin/online/status", {"can_login": True, "mesg": message})
    status, first = start(program, env, "ServerMessage,40,16;Title,40,16;Character,40,16")
    print(first)
    if status != 0:
        fail("run 1 ended with status %d" % status, first)
    if not re.search(r'^quillbrawler: online profile "[0-9a-f]+" status 2 error 0$', first, re.M):
        fail("run 1 did not bring its online profile in step with the service", first)

    admin_post(http, token, "/admin/online/status", {"can_login": False, "mesg": message})
    status, second = start(program, env, "ServerMessage,40,16")
    print(second)
    if status != 0:
        fail("run 2 ended with status %d" % status, second)
    if not re.search(r'^quillbrawler: status message: login refused, "%s"$' % re.escape(message), second, re.M):
        fail("run 2 did not have the servers' refusal", second)
    # The message showed from the profile's state: the answer was known when that state checked the login.
    states = [s.lower() for s in re.findall(r'^quillbrawler: entered state "([^"]*)"$', second, re.M)]
    if "profile" not in states or states[states.index("profile") + 1:][:1] != ["servermessage"]:
        fail("run 2 did not know the status answer when its start-up flow checked the login: %s" % states, second)
    if re.search(r'^quillbrawler: online profile "', second, re.M):
        fail("run 2 started its online profile though the servers refuse logins", second)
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
