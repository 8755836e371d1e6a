#!/usr/bin/python3
"""The metrics rules of the sample community document in the program: the headless bot deathmatch
("deathmatch.states") played to its results twice on one save folder. Until the analytics libraries
exist, the Metrics service prints each record the rules send. The first run sends "Level done" with
the time from the match's start to its results and the one-shot "First match"; the backup remembers
that "First match" was sent, so the second run sends "Level done" again and "First match" no more.
Usage: metrics_rules_program.py <quillbrawler>"""
import os
import re
import shutil
import sys
import tempfile

from running_program import RunningProgram, fail

LEVEL_DONE = r'^metric "Level done" texts \["(\d\d+):(\d\d):(\d\d)"\] values \[\]$'
FIRST_MATCH = r'^metric "First match" texts \[\] values \[\]$'


def run(program, work, what):
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/")
    game = RunningProgram([program, "-headless", "-seed", "7", "-frames", "40000", "-GameStates", "deathmatch.states"], env)
    game.wait_for(r'entered state "results"', "that %s reached its results" % what, 170)
    status = game.wait_end("%s after its results" % what, 90)
    output = game.output()
    print(output)
    if status != 0:
        fail("%s ended with status %d" % (what, status), output)
    return output


def level_done(output, what):
    found = re.findall(LEVEL_DONE, output, re.M)
    if len(found) != 1:
        fail("%s sent \"Level done\" %d times" % (what, len(found)), output)
    hours, minutes, seconds = (int(x) for x in found[0])
    total = hours * 3600 + minutes * 60 + seconds
    # The match's time on the game clock: more than nothing, less than the run's 40000 frames.
    if total <= 0 or total > 40000 // 30:
        fail("%s's match took %d s" % (what, total), output)
    return total


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="qb_metrics_rules_")
    try:
        os.makedirs(os.path.join(work, "save"))
        os.makedirs(os.path.join(work, "cache"))
        first = run(program, work, "the first run")
        level_done(first, "the first run")
        if len(re.findall(FIRST_MATCH, first, re.M)) != 1:
            fail("the first run did not send \"First match\" once", first)
        second = run(program, work, "the second run")
        level_done(second, "the second run")
        if re.search(FIRST_MATCH, second, re.M):
            fail("the second run sent \"First match\" again", second)
        print("metrics_rules_program: ok")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
