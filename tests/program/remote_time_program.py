#!/usr/bin/python3
"""The reference time in the program: quillbrawler_services runs where the sample's "LOCAL" online
settings look for it (127.0.0.1:8310), its clock scripted a day ahead; the game, started headless
with QOZ_ONLINE_ENVIRONMENT=LOCAL, asks for the time while it loads: the network time client, through
the request queue, reaches the services' time server (UDP, the sample community document's port 8123)
and the program prints the network time, which is the services' day-ahead time and not this machine's. Usage:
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

PORT = 8310
NTP_PORT = 8123  # the sample community document's time client asks here
DAY = 86400


def start_services(program, work, extra=()):
    """The services on the settings' port; another run holding it is waited for (a bounded while)."""
    deadline = time.time() + 60
    while True:
        services = RunningProgram([program, "--db", os.path.join(work, "services.db"), "--port", str(PORT),
                                   "--game-port", "0", "--directory-port", "0", "--ntp-port", str(NTP_PORT)] + list(extra), dict(os.environ))
        status = None
        try:
            status = services.run.wait(1)
        except Exception:
            pass
        if status is None:
            services.wait_for(r"^services http 127\.0\.0\.1:%d" % PORT, "its HTTP port", 20)
            return services
        if time.time() > deadline:
            fail("port %d stayed taken" % PORT, services.output())
        time.sleep(1)


def main():
    program, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_remote_time_")
    services = start_services(services_program, work)
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    request = urllib.request.Request("http://127.0.0.1:%d/admin/clock" % PORT, data=json.dumps({"offset": DAY}).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        answer.read()
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL")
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
