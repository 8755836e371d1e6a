#!/usr/bin/python3
"""The players' names in a bot match of the program: Ada's profile is written by the game suite into a
save folder of the test's own, the program runs the bot deathmatch headless with her profile active
(-ActiveProfile Ada), ends the match after its first ticks (the console's "EndMatch") and dumps a frame
of the results screen. Its output is read back: every kill of the HUD's log names both players, Ada
and each bot by their profiles' names; the final board names every player (a bot by its slot and its
name); from start-up through the results nothing reports a stand-in ("not available yet": every piece
the run reaches is built). The frame is read back: each of
the results' four rows has its name in the name column, and no digit or name runs out of its row.
Usage: match_names_program.py <quillbrawler> <test_game_app>"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from leaderboards_program import read_tga
from running_program import RunningProgram, fail

WORK = []
RUNNING = []
# Where results.ui (480 x 320, stretched over the view) puts the board: rows of 28 from y 80, each row's
# box 24 high from 2 below the row's top, over x 56 to 424; the name column from x 108 to 240.
ROW_TOP = tuple(80 + 28 * r for r in range(4))
NAME_X = (110, 240)
BOARD_X = (56, 424)


def light(pixels):
    """The white pixels of glyphs (the rows' texts are white on dark blue)."""
    return sum(1 for p in pixels if min(p) > 200)


def main():
    program, game_suite = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="qb_match_names_")
    WORK.append(work)
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/",
               XDG_DATA_HOME=os.path.join(work, "data"))
    for folder in (env["QOZ_SAVE_DIR"], env["QOZ_CACHE_DIR"], env["XDG_DATA_HOME"]):
        os.makedirs(folder)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    written = subprocess.run([game_suite, "--gtest_also_run_disabled_tests",
                              "--gtest_filter=ProfilesModuleTest.DISABLED_WriteMissionPlayerForTheProgram"],
                             env=dict(env, QOZ_PROFILE_OUT=env["QOZ_SAVE_DIR"]), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=120)
    if written.returncode != 0:
        fail("Ada's profile could not be written:\n" + written.stdout.decode(errors="replace"))
    frame = os.path.join(work, "results.tga")
    run = RunningProgram([program, "-headless", "-seed", "7", "-frames", "3000", "-ActiveProfile", "Ada",
                          "-GameStates", "deathmatch.states", "-ScriptCommand", "match,1500,EndMatch",
                          "-FrameDump", "results,60,%s" % frame], env)
    RUNNING.append(run)
    status = run.wait_end("after its results frame", 600)
    output = run.output()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status)

    kills = re.findall(r"^quillbrawler: HUD log: (.*) inked (.*)$", output, re.M)
    if not kills:
        fail("the HUD's log showed no kill")
    for killer, victim in kills:
        if not killer.strip() or not victim.strip():
            fail("a kill of the HUD's log lacks a name: \"%s inked %s\"" % (killer, victim))
    if not any("Ada" in pair for pair in kills):
        fail("no kill of the HUD's log names Ada")

    start = output.find("quillbrawler: final scoreboard")
    if start < 0:
        fail("the run printed no final board")
    printed = re.findall(r"^quillbrawler:   \d+\. (.*) \(team -?\d+\): score", output[start:], re.M)
    # A bot is printed by its slot and its name: "bot 2 (Penn Gallnut)".
    rows = [re.sub(r"^bot \d+ \((.*)\)$", r"\1", who) for who in printed]
    if len(rows) != 4 or "Ada" not in rows or sum(1 for who in printed if who.startswith("bot ")) != 3:
        fail("the final board does not name Ada and three bots: %s" % printed)
    names_in_log = set(name for pair in kills for name in pair)
    for name in rows:
        if re.match(r"^(bot \d+|player [0-9a-f]+|local player)$", name):
            fail("the final board shows \"%s\" for a player's name" % name)
    if not set(rows) >= names_in_log:
        fail("the HUD's log names players the board does not: %s" % sorted(names_in_log - set(rows)))

    for line in output.splitlines():
        if "not available yet" in line:
            fail("the run still reports a stand-in: " + line)

    _, band = read_tga(frame)
    for r, top in enumerate(ROW_TOP):
        name = light(band(NAME_X[0], top + 4, NAME_X[1], top + 24))
        if name < 30:
            fail("row %d of the results shows no name (%d light pixels)" % (r + 1, name))
        # Between this row's box and the next one's nothing of the texts shows.
        gap = light(band(BOARD_X[0] + 4, top + 26.5, BOARD_X[1] - 4, top + 29.5))
        if gap:
            fail("a text of row %d runs out of its row (%d light pixels under it)" % (r + 1, gap))
    print("PASS")


if __name__ == "__main__":
    try:
        main()
    finally:
        for program in RUNNING:
            if program.run.poll() is None:
                program.run.kill()
        for folder in WORK:
            shutil.rmtree(folder, ignore_errors=True)
