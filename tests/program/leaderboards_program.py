#!/usr/bin/python3
"""The leaderboard tables after a bot match in the program: quillbrawler_services plays the platform
game service (the player "G:1001" and three rivals, Ann, Bo and Cy, far ahead on the four boards;
the player's multiplayer score of an earlier online match); the game runs "leaderboards.states"
headless and seeded with the sample configuration pointed at that service. Once the community
manager has logged the player in, the bot match is played (ended after its first ticks by the
console's "EndMatch"); the social bridge adds its results to the leaderboards, and the service
receives the player's score, kills and deaths as the match's final board counts them. OK on the
results shows data/gui/ui/leaderboards.ui, whose "LBTable" asks the community for its four boards.
The program's own frames are read back: one before and one after each of four swipes (-ScriptKey
"t<x>:<y>-<x2>:<y2>"): each frame shows the rows of Ann, Bo and Cy and the player's row highlighted
under them, with text in it, the bullet of the board shown lit among four and that board's title;
the four titles differ, and the fourth swipe comes back to the first board (the table is cyclic).
Usage: leaderboards_program.py <quillbrawler> <quillbrawler_services> <GameApp.cfg>"""
import json
import os
import re
import shutil
import sqlite3
import struct
import sys
import tempfile
import time
import urllib.request

from game_center_port import with_game_center_port
from running_program import RunningProgram, fail

RIVALS = (("G:2001", "Ann", 900000), ("G:2002", "Bo", 800000), ("G:2003", "Cy", 700000))
CATEGORIES = ("quill.score", "quill.multi", "quill.kills", "quill.deaths")
# The frames, in engine ticks into "Leaderboards": the tables are in long before the first; a swipe
# (400 pixels of the 1280-wide view, more than a quarter of the table) after each frame but the last.
FRAMES = (900, 1000, 1100, 1200, 1300)
SWIPES = ";".join("Leaderboards,%d,t1000:400-300:400,10" % (t + 20) for t in FRAMES[:-1])

# Where the layout (480 x 320, stretched over the view) puts things: the table at (40, 40), rows of
# 25 under a header of 25, each cell 20 high; the first cell's left edge, clear of its text; the
# four bullets (12 wide, 12 apart) centred at y 290 + 6; the title's band above the table.
CELL_X = 45
ROW_Y = tuple(40 + 25 * (r + 1) + 10 for r in range(5))
BULLET_X = tuple(240 - (4 * 12 + 3 * 12) / 2 + 6 + 24 * i + 6 for i in range(4))
BULLET_Y = 40 + 250 + 6
TITLE = (100, 6, 380, 34)
ROW, PLAYER, EMPTY = (14, 14, 14), (30, 30, 0), (0, 0, 0)
LIT, UNLIT = (255, 200, 0), (90, 90, 110)
WORK = []
RUNNING = []


def admin(port, token, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=json.dumps(body).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read().decode()


def seed_boards(database):
    """The rivals on every board and the player's earlier multiplayer score, in each time scope's
    current period (the service's own store, before any board is asked for)."""
    now = int(time.time())
    periods = ((0, now // 86400), (1, now // 604800), (2, 0))
    rows = [(category, scope, period, player, value, now) for category in CATEGORIES
            for player, _, value in RIVALS for scope, period in periods]
    rows += [("quill.multi", scope, period, "G:1001", 1200, now) for scope, period in periods]
    with sqlite3.connect(database, timeout=30) as db:
        db.executemany("INSERT INTO gc_board VALUES(?,?,?,?,?,?)", rows)


def read_tga(path):
    data = open(path, "rb").read()
    if len(data) < 18 or data[2] != 2 or data[16] not in (24, 32):
        fail("the program's frame %s is not an uncompressed true-colour TGA" % path)
    width, height = struct.unpack("<HH", data[12:16])
    size, start, top_first = data[16] // 8, 18 + data[0], bool(data[17] & 0x20)

    def pixel(x, y):
        """The colour at (x, y) of the 480 x 320 layout."""
        px, py = int(x * width / 480.0), int(y * height / 320.0)
        row = py if top_first else height - 1 - py
        p = start + (row * width + px) * size
        return data[p + 2], data[p + 1], data[p]

    def band(x0, y0, x1, y1):
        """The pixels of a rectangle of the layout, in view pixels."""
        out = []
        for py in range(int(y0 * height / 320.0), int(y1 * height / 320.0)):
            row = py if top_first else height - 1 - py
            for px in range(int(x0 * width / 480.0), int(x1 * width / 480.0)):
                p = start + (row * width + px) * size
                out.append((data[p + 2], data[p + 1], data[p]))
        return out

    return pixel, band


def near(pixel, colour, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def check_frame(path, board):
    """The frame shows a board's table: the rivals' rows, the player's highlighted row with its text,
    nothing under it, the board's bullet lit among four. Its title band is answered."""
    pixel, band = read_tga(path)
    expected = (ROW, ROW, ROW, PLAYER, EMPTY)
    for r, colour in enumerate(expected):
        if not near(pixel(CELL_X, ROW_Y[r]), colour):
            fail("%s: row %d at the table's left is %s, not %s" % (path, r + 1, pixel(CELL_X, ROW_Y[r]), colour))
    # The player's name, light glyphs over the highlight, in the row's middle cell.
    light = sum(1 for p in band(180, ROW_Y[3] - 8, 300, ROW_Y[3] + 8) if min(p) > 150)
    if light < 20:
        fail("%s: the player's row shows no name (%d light pixels)" % (path, light))
    for i, x in enumerate(BULLET_X):
        colour = LIT if i == board else UNLIT
        if not near(pixel(x, BULLET_Y), colour, 12):
            fail("%s: bullet %d is %s, not %s" % (path, i + 1, pixel(x, BULLET_Y), colour))
    title = band(*TITLE)
    if sum(1 for p in title if near(p, LIT, 40)) < 50:
        fail("%s: no title over the table" % path)
    return title


def main():
    program, services_program, sample = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="qb_leaderboards_")
    WORK.append(work)
    database = os.path.join(work, "services.db")
    services = RunningProgram([services_program, "--db", database, "--port", "0", "--game-port", "0"],
                              dict(os.environ))
    RUNNING.append(services)
    http = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
    game_port = int(services.wait_for(r"^services game 127\.0\.0\.1:(\d+)", "its game service port", 20).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    admin(http, token, "/admin/gamecenter/players", {"id": "G:1001", "alias": "Inkwell", "secret": "s3cret"})
    for player, alias, _ in RIVALS:
        admin(http, token, "/admin/gamecenter/players", {"id": player, "alias": alias, "secret": "x" + alias})
    seed_boards(database)

    config = os.path.join(work, "GameApp.cfg")
    with open(config, "w", encoding="utf-8") as out:
        out.write(with_game_center_port(open(sample, encoding="utf-8").read(), game_port))
    frame = os.path.join(work, "boards.tga")
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    run = RunningProgram([program, "-headless", "-seed", "7", "-frames", "100000", "-cfg", config,
                          "-GameStates", "leaderboards.states", "-ScriptCommand", "Match,600,EndMatch",
                          "-ScriptKey", "Results,30,16;" + SWIPES,
                          "-FrameDump", "Leaderboards,%s,%s" % (":".join(map(str, FRAMES)), frame)], env)
    RUNNING.append(run)
    status = run.wait_end("after its last leaderboards frame", 600)
    output = run.output()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status)
    for pattern in (r"^community manager: set up; login states: Game Center 2, GlenwickLite 3$",
                    r'^quillbrawler: entered state "Leaderboards"$'):
        if not re.search(pattern, output, re.M):
            fail("the run did not print a line matching " + pattern)
    board = re.search(r"^quillbrawler:\s+\d+\. local player \(team \d+\): score (\d+), kills (\d+), deaths (\d+),",
                      output, re.M)
    if not board:
        fail("the run printed no final board with the local player")
    status = services.terminate()
    received = [line.strip() for line in services.lines if line.startswith("game service: ")]
    print("\n".join(received))
    # A first match on a fresh save: each board's sum is the match's own count.
    for category, value in zip(("quill.score", "quill.kills", "quill.deaths"), board.groups()):
        line = "game service: G:1001 reported score %s %s" % (category, value)
        if line not in received:
            fail("the service did not receive \"%s\"" % line, services.output())
    if any("quill.multi" in line for line in received):
        fail("a single-player match reported a multiplayer score", services.output())

    titles = []
    for index, ticks in enumerate(FRAMES):
        titles.append(check_frame(frame.replace(".tga", "-%d.tga" % ticks), index % 4))
    for i in range(4):
        for j in range(i + 1, 4):
            if titles[i] == titles[j]:
                fail("boards %d and %d show the same title" % (i + 1, j + 1))
    if titles[4] != titles[0]:
        fail("the fourth swipe did not come back to the first board's title")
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
