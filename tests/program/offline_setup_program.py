#!/usr/bin/python3
"""A start without network (QOZ_CONNECTION_TYPE=0) on the sample content: the community set-up ends,
both communities unavailable, and says so once; the reports it hands over wait in the queue for the
network instead of holding the set-up. The "GameCenter" port is one that refuses connections, so the
platform layer answers its login as a lost link. The run has its own save, cache and data-home folders.
Usage: offline_setup_program.py <quillbrawler> <GameApp.cfg>"""
import os
import re
import shutil
import sys
import tempfile

from game_center_port import write_refusing_config
from running_program import RunningProgram, fail

SET_UP = r"^community manager: set up; login states: Game Center 3, GlenwickLite 3$"


def main():
    program, sample = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="qb_offline_setup_")
    for folder in ("save", "cache", "home"):
        os.makedirs(os.path.join(work, folder))
    held = write_refusing_config(sample, os.path.join(work, "GameApp.cfg"))
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/",
               XDG_DATA_HOME=os.path.join(work, "home"), QOZ_CONNECTION_TYPE="0")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QOZ_ONLINE_ENVIRONMENT"):
        env.pop(name, None)
    run = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", os.path.join(work, "GameApp.cfg")], env)
    try:
        run.wait_for(SET_UP, "that its community set-up ended offline", 240)
        run.wait_for(r'^quillbrawler: entered state "Title"$', "that it reached the title", 240)
    finally:
        run.terminate(60)
        held.close()
    output = run.output()
    if len(re.findall(SET_UP, output, re.M)) != 1:
        fail("the set-up was said more than once", output)
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: offline, the community set-up ends with both communities unavailable")


if __name__ == "__main__":
    main()
