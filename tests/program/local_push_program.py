#!/usr/bin/python3
"""Local push notifications in the program: started headless on "local_push.states", the game asks
its local push notifications module for one notification two seconds ahead and one ten seconds ahead.
The first is delivered to the running program's local-notification listener (the program prints
it); the program is stopped before the second is due. That one waits in the store of the save folder
("local_notifications.db", made on first start) and is delivered by the next start of the game, once
its date has passed. Usage: local_push_program.py <quillbrawler>"""
import os
import re
import shutil
import sqlite3
import sys
import tempfile
import time

from running_program import RunningProgram, fail

FIRST = r'^quillbrawler: local notification "Ink is dry" \(action "Write", badge 1\)$'
SECOND = r'^quillbrawler: local notification "The quills are sharp" \(action "Duel", badge 2\)$'


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="qb_local_push_")
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/save/", QOZ_CACHE_DIR=work + "/cache/")
    run = RunningProgram([program, "-headless", "-frames", "100000", "-GameStates", "local_push.states"], env)
    run.wait_for(FIRST, "the notification due two seconds after it was scheduled", 90)
    scheduled = time.time()
    if re.search(SECOND, run.output(), re.M):
        fail("the second notification came before its date", run.output())
    status = run.terminate()
    first_output = run.output()
    print(first_output)
    if status != 0:
        fail("the first run ended with status %d" % status, first_output)
    store = os.path.join(work, "save", "local_notifications.db")
    with sqlite3.connect(store) as db:
        pending = [row[0] for row in db.execute("SELECT body FROM notification")]
    if pending != ["The quills are sharp"]:
        fail("the store holds %r after the first run" % pending, first_output)
    # The second start comes after the date has passed: the game was not running when it came due.
    time.sleep(max(0.0, scheduled + 11 - time.time()))
    again = RunningProgram([program, "-headless", "-frames", "100000"], env)
    again.wait_for(SECOND, "the notification that came due while it did not run", 90)
    again.terminate()
    print(again.output())
    with sqlite3.connect(store) as db:
        left = db.execute("SELECT COUNT(*) FROM notification").fetchone()[0]
    shutil.rmtree(work, ignore_errors=True)
    if left != 0:
        fail("%d notifications are left in the store after their delivery" % left)
    print("PASS")


if __name__ == "__main__":
    main()
