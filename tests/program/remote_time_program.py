#!/usr/bin/python3
"""The reference time in the program: quillbrawler_services runs on free ports, its clock scripted a day
ahead; the game, started headless with QOZ_ONLINE_ENVIRONMENT=LOCAL and told those ports in place of
the sample settings' ones (QOZ_SERVICES_PORT, QOZ_TIME_SERVER_PORT), asks for the time while it
loads: the network time client, through the request queue, reaches the services' time server (UDP;
the sample community document's port 8123 replaced) and the program prints the network time, which is the services' day-ahead time and not this machine's. Usage:
remote_time_program.py <quillbrawler> <quillbrawler_services>"""
import json
import os
import re
import shutil
import sys
import tempfile
import time
import urllib.request

from running_program import RunningProgram, fail
from running_program import start_services as start_free_services

DAY = 86400


def start_services(program, work, extra=()):
    """The services on free ports, their state in work/services.db."""
    return start_free_services(program, os.path.join(work, "services.db"), extra)


def main():
    program, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_remote_time_")
    services = start_services(services_program, work)
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    request = urllib.request.Request("http://127.0.0.1:%d/admin/clock" % services.port, data=json.dumps({"offset": DAY}).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        answer.read()
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=work + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL"))
    asked = time.time()
    run = RunningProgram([program, "-headless", "-frames", "600"], env)
    status = run.wait_end("after 600 ticks", 120)
    services.terminate()
    output = run.output()
    print(output)
    shutil.rmtree(work, ignore_errors=True)
    if status != 0:
        fail("the run ended with status %d" % status, output)
    m = re.search(r"^quillbrawler: network time (\d+) from the time client$", output, re.M)
    if not m:
        fail("the program printed no network time", output)
    told = int(m.group(1))
    if abs(told - (asked + DAY)) > 120:
        fail("the network time %d is not the services' (about %d)" % (told, asked + DAY), output)
    print("PASS: the program took the network time %d from the services' time server" % told)


if __name__ == "__main__":
    main()
