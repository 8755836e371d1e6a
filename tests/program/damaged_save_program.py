#!/usr/bin/python3
"""A damaged profile file on a real save folder, as a player meets it (no network). The first start
makes the character on the character screen and keeps it. Then, start by start: the file with one bit
flipped loads the backup's character, the title saying so; both copies unreadable start a new profile,
the title saying that the old one could not be read, the old file kept as "profile_damaged.dat", and
the character made on the character screen is there at the next start, which says nothing. What the
title shows is read through the provider its label is bound to, as the program prints it. Usage:
damaged_save_program.py <quillbrawler>"""
import os
import re
import shutil
import sys
import tempfile

from running_program import RunningProgram, fail

BACKUP_USED = "Your saved profile was damaged: its backup was loaded."
NOT_READ = "Your saved profile could not be read. A new one starts; the old file is kept."


def run_game(program, work, keys):
    """One start until the main menu's first state; its whole output."""
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/",
               XDG_DATA_HOME=os.path.join(work, "data"), QOZ_CONNECTION_TYPE="0")
    run = RunningProgram([program, "-headless", "-frames", "100000", "-ScriptKey", keys], env)
    try:
        run.wait_for(r'^quillbrawler: entered state "(?i:home)"$', "that it reached the main menu", 240)
    finally:
        run.terminate(60)
    return run.output()


def states(output):
    return [s.lower() for s in re.findall(r'^quillbrawler: entered state "([^"]*)"$', output, re.M)]


def notices(output):
    return re.findall(r'^quillbrawler: profile notice "(.*)"$', output, re.M)


def character(output):
    made = re.findall(r'^quillbrawler: active player profile "([^"]*)" \(body type (\d)\) of (\d+)$', output, re.M)
    return made[-1] if made else None


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="qb_damaged_save_")
    save = os.path.join(work, "save")
    main_file, backup = os.path.join(save, "profile.dat"), os.path.join(save, "profile.bak")
    try:
        first = run_game(program, work, "Title,20,16;Character,20,16")
        made = character(first)
        if "character" not in states(first) or not made or notices(first):
            fail("the first start did not make a character without a word about the file", first)
        # A second start writes the first one's file as the backup once it saves (a change: the
        # tutorial's mission of the main menu).
        second = run_game(program, work, "Title,20,16")
        if character(second) != made or not os.path.isfile(backup):
            fail("the second start did not keep the character and a backup", second)

        with open(main_file, "rb") as f:
            good = f.read()
        flipped = bytearray(good)
        flipped[65] ^= 4
        with open(main_file, "wb") as f:
            f.write(flipped)
        third = run_game(program, work, "Title,20,16")
        if "character" in states(third) or character(third) != made:
            fail("a flipped bit lost the character %r" % (made,), third)
        if notices(third) != [BACKUP_USED]:
            fail("the title did not say that the backup was loaded: %s" % notices(third), third)
        if "its backup was loaded" not in third:
            fail("the log does not say which copy was loaded", third)

        with open(main_file, "wb") as f:
            f.write(b"no record here")
        with open(backup, "wb") as f:
            f.write(good[:len(good) // 3])
        fourth = run_game(program, work, "Title,20,16;Character,20,16")
        if notices(fourth) != [NOT_READ]:
            fail("the title did not say that the profile could not be read: %s" % notices(fourth), fourth)
        if "a new profile starts" not in fourth:
            fail("the log does not say what became of the file", fourth)
        if "character" not in states(fourth) or not character(fourth):
            fail("no new character was made after an unreadable profile", fourth)
        with open(os.path.join(save, "profile_damaged.dat"), "rb") as f:
            if f.read() != b"no record here":
                fail("the unreadable file was not kept aside as it was", fourth)

        fifth = run_game(program, work, "Title,20,16")
        if "character" in states(fifth) or character(fifth) != character(fourth) or notices(fifth):
            fail("the new character was not kept, or the title still speaks of the file", fifth)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("PASS: a damaged file loads its backup, an unreadable one starts a kept new profile; the title says so")


if __name__ == "__main__":
    main()
