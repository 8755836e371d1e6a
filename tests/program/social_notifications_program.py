#!/usr/bin/python3
"""The social core's notifications in the program. First run, headless on "social.states": the game
schedules the reminder template "quill_reminder" of the community document (two seconds ahead)
through the community manager's queue, arms the connection checker (which waits for the offer wall
while there is a network, and ends at once without one) and asks the in-game browser for a page,
which this desktop cannot show: the browser frames it and ends through its close path. The run is ended at once; the second
start comes after the date: the reminder, which came due while the game did not run, reaches the
local notifications module's listener at that start and the game's callback prints it, once over the
two runs. The rate-app prompt ("RateApplication": three uses, two days) counts the starts in the save
folder's "rate_app_prompt.txt"; its first-use date is moved three days back (the injected clock) and
the third start shows the prompt. Usage: social_notifications_program.py <quillbrawler>"""
import os
import re
import shutil
import sys
import tempfile
import time

from running_program import RunningProgram, fail

SCHEDULED = r'^local notifications: "quill_reminder" scheduled for '
DELIVERED = r'^quillbrawler: local notification "Your quills are sharp again" \(action "Duel", badge 1\)$'
CHECKER = r'^connection checker: (waiting for the offer wall|no network: the check ends)$'
USE = r'^rate prompt: use %d, '
SHOWN = (r'^rate prompt: "Rate The Quillbrawler" shown: "If you enjoy using The Quillbrawler, would you mind '
         r'taking a moment to rate it\? .*" \[No, Thanks\] \[Rate The Quillbrawler\] \[Remind me later\]$')


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="qb_social_notifications_")
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/save/", QOZ_CACHE_DIR=work + "/cache/")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    outputs = []

    first = RunningProgram([program, "-headless", "-frames", "100000", "-GameStates", "social.states"], env)
    first.wait_for(SCHEDULED, "the reminder scheduled from its template", 120)
    scheduled = time.time()
    first.wait_for(CHECKER, "the connection checker's pop-up or its end without network", 60)
    first.wait_for(r'^in-game browser: closed$', "the browser's page ended through its close path", 60)
    status = first.terminate()
    outputs.append(first.output())
    if status != 0:
        fail("the first run ended with status %d" % status, outputs[-1])
    if not re.search(r'^connection checker: armed \(pop-up data/gui/ui/connection_checker.ui.bin, action OfferWallReady\)$',
                     outputs[-1], re.M | re.I):
        fail("the connection checker was not armed", outputs[-1])
    # "TARVOCK_EnableCommunity" made the friends module after the checker, with the community manager.
    if not re.search(r'^friends module: started with the community manager; lists: Facebook "No data", '
                     r'Game Center "No data", Weibo "No data"$', outputs[-1], re.M):
        fail("the friends module did not start", outputs[-1])
    for line in (r'^in-game browser: https://quillbrawler\.example/news in \(30, 30, \d+, \d+\)$',
                 r'^in-game browser: closed$'):
        if not re.search(line, outputs[-1], re.M):
            fail("the in-game browser did not print %s" % line, outputs[-1])
    if not re.search(USE % 1, outputs[-1], re.M):
        fail("the first start was not counted by the rate prompt", outputs[-1])

    # The second start after the date has passed.
    time.sleep(max(0.0, scheduled + 3 - time.time()))
    second = RunningProgram([program, "-headless", "-frames", "100000"], env)
    second.wait_for(USE % 2, "the second start counted", 120)
    if not re.search(DELIVERED, "".join(outputs), re.M):
        second.wait_for(DELIVERED, "the reminder that came due while the game did not run", 60)
    time.sleep(1)
    status = second.terminate()
    outputs.append(second.output())
    if status != 0:
        fail("the second run ended with status %d" % status, outputs[-1])
    delivered = len(re.findall(DELIVERED, "".join(outputs), re.M))
    if delivered != 1:
        fail("the reminder was delivered %d times over the two runs" % delivered, "".join(outputs))
    if re.search(SHOWN, "".join(outputs), re.M):
        fail("the rate prompt showed before its days and uses", "".join(outputs))

    # Three days later (the counters' first use moved back), the third start shows the prompt.
    counters = os.path.join(work, "save", "rate_app_prompt.txt")
    with open(counters) as f:
        lines = f.read().splitlines()
    moved = []
    for line in lines:
        key, _, value = line.partition(" ")
        moved.append("first_use %d" % (int(value) - 3 * 86400) if key == "first_use" else line)
    with open(counters, "w") as f:
        f.write("\n".join(moved) + "\n")
    third = RunningProgram([program, "-headless", "-frames", "100000"], env)
    third.wait_for(SHOWN, "the rate prompt after three uses and three days", 120)
    status = third.terminate()
    outputs.append(third.output())
    if status != 0:
        fail("the third run, ended with the prompt shown, ended with status %d" % status, outputs[-1])
    for output in outputs:
        print(output)
    shutil.rmtree(work, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
