#!/usr/bin/python3
"""The URL services in the program: quillbrawler_services on free ports of its own serves a --web-root
folder holding "level.bin" and the shortening service, and the game finds it through the environment
in place of the sample's "LOCAL" port; the game runs "url_services.states" headless: it downloads
level.bin into its save folder, checks it and a missing file, shortens a link and expands the
service's first short link, each step on "URL_Service_OK", and ends in state "Done".
Read back: the program's lines, the stored file, and the link in the services' database.
Usage: url_services_program.py <quillbrawler> <quillbrawler_services>"""
import os
import re
import sqlite3
import sys
import tempfile

import running_program
from running_program import RunningProgram, fail

LINK = "http://quillbrawler.example/levels?id=7"


def start_services(program, work, seconds=40):
    """The services on free ports, serving work/web under /web/ (see running_program.start_services)."""
    return running_program.start_services(program, os.path.join(work, "services.db"),
                                          ["--web-root", os.path.join(work, "web")], seconds)


def main():
    program, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_url_services_")
    os.makedirs(os.path.join(work, "web"))
    os.makedirs(os.path.join(work, "save"))
    level = bytes((i * 37) & 0xFF for i in range(70000))
    with open(os.path.join(work, "web", "level.bin"), "wb") as out:
        out.write(level)
    services = start_services(services_program, work)
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                 QOZ_ONLINE_ENVIRONMENT="LOCAL"))
    try:
        run = RunningProgram([program, "-headless", "-frames", "100000", "-GameStates", "url_services.states"], env)
        status = run.wait_end("after its URL services flow", 90)
    finally:
        services.terminate()
    output = run.output()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status, output)
    for pattern in (r"^URL services: level\.bin stored \(70000 bytes\)$",
                    r'^quillbrawler: entered state "Expand"$', r'^quillbrawler: entered state "Done"$'):
        if not re.search(pattern, output, re.M | re.I):
            fail("the run did not print a line matching " + pattern, output)
    if re.search(r'entered state "UrlError"', output, re.I):
        fail("a step ended otherwise than expected", output)
    with open(os.path.join(work, "save", "level.bin"), "rb") as stored:
        if stored.read() != level:
            fail("the stored level.bin is not the served file", output)
    links = sqlite3.connect(os.path.join(work, "services.db")).execute("SELECT * FROM short_links").fetchall()
    if not any(LINK in [str(c) for c in row] for row in links):
        fail("the services hold no short link of %s: %r" % (LINK, links), output)
    if "local-sample-key" in output:
        fail("the run printed the shortening service's key", output)
    print("PASS")


if __name__ == "__main__":
    main()
