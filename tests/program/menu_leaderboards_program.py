#!/usr/bin/python3
"""The main menu's leaderboards, walked as a player walks them: quillbrawler_services on free ports
plays the platform game service, where the player "G:1001" (Inkwell) and three rivals stand on the
boards, one with a long name and a ten-digit score. The program starts headless on a fresh save
(the sample configuration, the game service's port given by QOZ_GAME_SERVICE_PORT), passes the
title and the first character and tutorial; once the community has logged in to Game Center the
home list's "Leaderboards" opens with a click, and "Single-player score" with another. A second run
on that save chooses Spanish from Options -> Language and opens the kills board the same way: no
text of its way is missing in Spanish. The frame of each board is read back: the heading and the
table's period in their bands, the column headers in gold, the rows of the three rivals and the
player's row highlighted under them; the long name is shortened with "..." inside its cell, and
the ten-digit score fits its cell (no wider than the six-digit one under it). Three more runs on that
save: the home list without Game Center and with it (the enabled "Leaderboards" entry shows its hint,
not the reason it shows while it cannot be picked), and the leaderboards menu (its four labels start
at one place).
Usage: menu_leaderboards_program.py <quillbrawler> <quillbrawler_services>"""
import os
import re
import shutil
import sqlite3
import sys
import tempfile
import time

from game_center_port import admin_post
from leaderboards_program import read_tga
from running_program import RunningProgram, fail, start_services

LONG_NAME = "Bartholomew Inkwright-Fennimore"
RIVALS = (("G:2001", LONG_NAME, 9000000000), ("G:2002", "Ann", 800000), ("G:2003", "Cy", 700000))
CATEGORIES = ("quill.score", "quill.multi", "quill.kills", "quill.deaths")

# The 480 x 320 layout over the 1280 x 720 view: home rows 32 high from y 52, sub-menu rows 36 high
# from y 48; the table at (40, 50), 400 wide, rows of 25 (cells 20 high) under a header row; three
# columns of (400 - 5) / 3 with 5 between them.
def click(x, y):
    return "t%d:%d" % (x * 1280 // 480, y * 720 // 320)


HOME_ROW = lambda row: click(240, 52 + 16 + 32 * row)
SUB_ROW = lambda row: click(240, 48 + 18 + 36 * row)
COLUMN_W = (400 - 5) / 3.0
CELL_X = tuple(40 + 2.5 + c * (COLUMN_W + 5) for c in range(3))
ROW_TOP = tuple(50 + 25 * r for r in range(6))  # 0: the header


def seed_boards(database):
    """The rivals and, fourth, the player on every board, in each period's current one."""
    now = int(time.time())
    periods = ((0, now // 86400), (1, now // 604800), (2, 0))
    rows = [(category, scope, period, player, value, now) for category in CATEGORIES
            for player, _, value in RIVALS for scope, period in periods]
    rows += [(category, scope, period, "G:1001", 1200, now) for category in CATEGORIES for scope, period in periods]
    with sqlite3.connect(database, timeout=30) as db:
        db.executemany("INSERT INTO gc_board VALUES(?,?,?,?,?,?)", rows)


def check_board(path):
    pixel, band = read_tga(path)

    def light(p):
        return min(p) >= 170

    def gold(p):
        return p[0] >= 200 and 150 <= p[1] <= 230 and p[2] <= 90

    def columns(x0, y0, x1, y1, test):
        """The layout x of every pixel column of the rectangle with a pixel that passes the test."""
        xs = []
        steps = int((x1 - x0) * 1280 / 480)
        for i in range(steps):
            x = x0 + i * 480.0 / 1280
            if any(test(pixel(x, y0 + j * 320.0 / 720)) for j in range(int((y1 - y0) * 720 / 320))):
                xs.append(x)
        return xs

    problems = []
    if sum(1 for p in band(100, 4, 380, 28) if gold(p)) < 100:
        problems.append("no heading")
    if sum(1 for p in band(100, 28, 380, 46) if light(p)) < 40:
        problems.append("no period over the table")
    header = sum(1 for c in range(3) for p in band(CELL_X[c], ROW_TOP[0], CELL_X[c] + COLUMN_W, ROW_TOP[0] + 20) if gold(p))
    if header < 150:
        problems.append("column headers not legible in gold (%d gold pixels)" % header)
    for r in (1, 2, 3):
        if sum(1 for p in band(CELL_X[1], ROW_TOP[r], CELL_X[1] + COLUMN_W, ROW_TOP[r] + 20) if light(p)) < 20:
            problems.append("row %d shows no name" % r)
    user = pixel(CELL_X[0] + 2, ROW_TOP[4] + 2)
    if not (user[0] >= 25 and user[1] >= 25 and user[2] + 10 < user[0]):
        problems.append("the player's row (4) is not highlighted: %s" % (user,))
    # The long name: inside its cell, ending in three dots on the baseline.
    name = columns(CELL_X[1], ROW_TOP[1], CELL_X[1] + COLUMN_W, ROW_TOP[1] + 20, light)
    if not name or name[-1] > CELL_X[1] + COLUMN_W - 1.5 or name[0] < CELL_X[1] + 0.5:
        problems.append("the long name runs to its cell's edge (%s)" % ((name[0], name[-1]) if name else None,))
    else:
        tail = columns(name[-1] - 6, ROW_TOP[1], name[-1] + 0.5, ROW_TOP[1] + 11, light)
        if tail:
            problems.append("the long name does not end in \"...\" (light pixels above the dots at %s)" % tail[:3])
    # The ten-digit score fits its cell, no wider than the six-digit one below it.
    big = columns(CELL_X[2], ROW_TOP[1], CELL_X[2] + COLUMN_W, ROW_TOP[1] + 20, light)
    small = columns(CELL_X[2], ROW_TOP[2], CELL_X[2] + COLUMN_W, ROW_TOP[2] + 20, light)
    if not big or not small:
        problems.append("no scores")
    elif big[0] < CELL_X[2] + 0.5 or big[-1] > CELL_X[2] + COLUMN_W - 1.5 or big[-1] - big[0] > small[-1] - small[0] + 2:
        problems.append("the ten-digit score does not fit its cell (%.1f-%.1f, the six-digit one %.1f-%.1f)"
                        % (big[0], big[-1], small[0], small[-1]))
    return problems


def light_columns(path, x0, y0, x1, y1):
    """The view's pixel columns of the layout's rectangle that hold a light pixel (a text's letters)."""
    pixel, _ = read_tga(path)
    step_x, step_y = 480.0 / 1280, 320.0 / 720
    columns = set()
    for i in range(int((x1 - x0) / step_x)):
        x = x0 + i * step_x
        if any(min(pixel(x, y0 + j * step_y)) >= 150 for j in range(int((y1 - y0) / step_y))):
            columns.add(i)
    return columns


def check_home_hints(enabled, disabled):
    """The home list's "Leaderboards" row (the fourth, 32 high from 52): enabled once Game Center logged
    in, its hint is not the reason the row shows while it cannot be picked (the letters of the hint's
    line, 17 to 29 units into the row, fall in other columns)."""
    pixel, _ = read_tga(enabled)
    face = pixel(300, 52 + 32 * 3 + 6)
    if face != (52, 64, 112):
        return ["the leaderboards entry is not enabled with Game Center (its face %s)" % (face,)]
    on = light_columns(enabled, 122, 52 + 32 * 3 + 17, 358, 52 + 32 * 3 + 29)
    off = light_columns(disabled, 122, 52 + 32 * 3 + 17, 358, 52 + 32 * 3 + 29)
    if not on or not off:
        return ["no hint on the leaderboards entry (enabled %d columns, disabled %d)" % (len(on), len(off))]
    if len(on ^ off) < 0.3 * len(on | off):
        return ["the enabled leaderboards entry still shows the disabled entry's reason"]
    return []


def check_menu_indent(path):
    """The leaderboards menu's four rows (36 high from 48, from x 120): every label starts where the
    first one does (a text leading with a blank drew its row one blank further in)."""
    starts = []
    for row in range(4):
        columns = light_columns(path, 122, 48 + 36 * row + 8, 358, 48 + 36 * row + 26)
        if not columns:
            return ["the leaderboards menu's row %d shows no label" % row]
        starts.append(min(columns) * 480.0 / 1280 + 122)
    if max(starts) - min(starts) > 1.0:
        return ["the leaderboards menu's labels start at different places: %s" % ", ".join("%.1f" % x for x in starts)]
    return []


def run_game(program, env, keys, dump):
    """A headless run on the work's save that ends after its frame; its output."""
    run = RunningProgram([program, "-headless", "-frames", "6000", "-ScriptKey", keys, "-FrameDump", dump], env)
    status = run.wait_end("after its frame", 300)
    output = run.output()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status, output)
    return output


def main():
    program, services_program = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="qb_menu_boards_")
    for folder in ("save", "cache", "data"):
        os.makedirs(os.path.join(work, folder))
    frame, kills = os.path.join(work, "board.tga"), os.path.join(work, "kills.tga")
    services = start_services(services_program, os.path.join(work, "services.db"))
    try:
        token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
        admin_post(services.port, token, "/admin/gamecenter/players", {"id": "G:1001", "alias": "Inkwell", "secret": "s3cret"})
        for player, alias, _ in RIVALS:
            admin_post(services.port, token, "/admin/gamecenter/players", {"id": player, "alias": alias, "secret": "x" + player})
        seed_boards(os.path.join(work, "services.db"))
        env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                     QOZ_CACHE_DIR=os.path.join(work, "cache") + "/",
                                     XDG_DATA_HOME=os.path.join(work, "data"), QOZ_ONLINE_ENVIRONMENT="LOCAL",
                                     QOZ_GAME_SERVICE_PORT=str(services.game_port)))
        english = run_game(program, env, ";".join([
            "Title,20,16", "Character,20,16", "Tutorial,10,24", "Home#2,300," + HOME_ROW(3),
            "Leaderboards,20," + SUB_ROW(0)]), "BoardScoreSingle,300," + frame)
        # The same save again: the title opens the main menu; Spanish is chosen, then the kills board.
        spanish = run_game(program, env, ";".join([
            "Title,20,16", "Home,20," + HOME_ROW(1), "Options,20," + SUB_ROW(3), "Languages,20," + click(240, 20 + 35 + 17),
            "Languages,60,24", "Options#2,20,24", "Home#2,300," + HOME_ROW(3), "Leaderboards,20," + SUB_ROW(2)]),
            "BoardKills,300," + kills)
        # The same save (Spanish kept): the home list without Game Center (a game service that refuses
        # the connection) and with it, and the leaderboards menu.
        home_off, home_on, menu = (os.path.join(work, name) for name in ("home_off.tga", "home_on.tga", "menu.tga"))
        run_game(program, dict(env, QOZ_GAME_SERVICE_PORT="9"), "Title,20,16", "Home,300," + home_off)
        run_game(program, env, "Title,20,16", "Home,300," + home_on)
        run_game(program, env, ";".join(["Title,20,16", "Home,300," + HOME_ROW(3)]), "Leaderboards,30," + menu)
    finally:
        services.terminate()
    for output, walk in ((english, ["home", "leaderboards", "boardscoresingle"]),
                         (spanish, ["languages", "options", "home", "leaderboards", "boardkills"])):
        states = [s.lower() for s in re.findall(r'^quillbrawler: entered state "(\w+)"', output, re.M)]
        at = 0
        for state in walk:
            if state not in states[at:]:
                fail("the way %s was not walked: %s" % (walk, states), output)
            at = states.index(state, at) + 1
    chosen = spanish.find('entered state "Options"', spanish.find('entered state "Languages"'))
    missing = [line for line in spanish[chosen:].splitlines() if "translate: no text" in line and "in language 1" in line]
    if missing:
        fail("texts without Spanish on the way:\n" + "\n".join(missing), spanish)
    for path, output in ((frame, english), (kills, spanish)):
        problems = check_board(path)
        if problems:
            fail("the frame %s: %s" % (os.path.basename(path), "; ".join(problems)), output)
    problems = check_home_hints(home_on, home_off) + check_menu_indent(menu)
    if problems:
        fail("; ".join(problems))
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: Leaderboards -> Single-player score showed the board from the game service; Kills in Spanish;"
          " the enabled entry's hint and the menu's labels")


if __name__ == "__main__":
    main()
