#!/usr/bin/python3
"""Play on the local network from the main menu, walked as a player walks it, by keys, in windows under
X servers of the test's own, on a private network whose only interface is loop-back: past the title,
the first character and the tutorial, F2 on the main menu opens the "Local network" screen, whose
"Host a match" (focused at first: OK) and "Join a match" (Down, then OK) are its two ways.
- A match: one run hosts, another joins the match it finds on the network; both play it to the results
  screen, its board read from both frames, and both outputs end on the same final board, with both
  players on it. The host killed as the match begins, the joining run carries it on alone, hosting it
  itself, to the results screen (itself and the four bots).
- Nobody hosting: the joining run tells it ("NOT_VALID_GAME_TO_JOIN") with the failure's pop-up, and OK
  on the pop-up leads back to the main menu; so it does in the joining side's developer flow
  (-MultiplayerLocal -GameStates lan_join.states).
- ESC (the back key) on each wait before the match leads back to the main menu, with no failure told.
Each run has save, cache and data folders of its own. Usage: lan_menu_program.py <quillbrawler>"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from menus_program import count, read_tga
from online_menu_program import TO_HOME, folders, states
from running_program import RunningProgram, fail

INSIDE = "QOZ_LAN_MENU_INSIDE"
TO_LAN = TO_HOME + ["Home#2,30,20"]
HOST = TO_LAN + ["Choice,30,16"]
JOIN = TO_LAN + ["Choice,30,13", "Choice,40,16"]


def window(program, work, name, keys, dump, extra=()):
    # The X client libraries of the window's GL driver keep blocks to the end, in modules already
    # unloaded when the leak checker looks: the leak check is the headless runs'.
    asan = os.environ.get("ASAN_OPTIONS", "")
    env = folders(work, name, dict(os.environ, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0"))
    frame = os.path.join(work, name + ".tga")
    running = RunningProgram(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", program, "-frames", "20000"]
                             + list(extra) + (["-ScriptKey", ";".join(keys)] if keys else []) + ["-FrameDump", dump + "," + frame],
                             env)
    return running, frame


def ended(running, frame, name):
    status = running.wait_end("the " + name + " run", 300)
    output = running.output()
    if status != 0:
        fail("the %s run ended with status %d" % (name, status), output)
    if not os.path.exists(frame):
        fail("the %s run wrote no frame" % name, output)
    return output, read_tga(frame)


def final_board(output):
    at = output.rfind("final scoreboard")
    if at < 0:
        return None
    lines = output[at:].splitlines()[1:]
    return [line for line in lines[:12] if re.match(r"^quillbrawler: +\d+\. ", line)]


def main_menu_on(frame):
    # The main menu's "Play online" and "LAN play" buttons.
    return (count(frame, 8, 156, 112, 188, lambda p: p == (255, 200, 0)) > 500
            and count(frame, 8, 204, 112, 236, lambda p: p == (255, 200, 0)) > 500)


def a_match(program, work):
    # The host's frame and board first: the joining run stays on after it, so that the host's board
    # is printed (as its run ends) with the other player still in the match.
    host, host_frame = window(program, work, "host", HOST, "Results,20")
    host.wait_for(r'^quillbrawler: entered state "hosting"', "that it hosts", 240)
    join, join_frame = window(program, work, "join", JOIN, "Results,120")
    joined, joined_pixel = ended(join, join_frame, "joining")
    hosted, hosted_pixel = ended(host, host_frame, "hosting")
    for name, output, path in (
            ("hosting", hosted, ["home", "lanmatch", "start", "choice", "host", "hosting", "playerjoined", "matchload",
                                 "match", "results"]),
            ("joining", joined, ["home", "lanmatch", "start", "choice", "join", "searching", "joining", "joined",
                                 "matchload", "match", "results"])):
        walked = [s for s in states(output) if s in path]
        if walked[-len(path):] != path:
            fail("the %s run did not go %s: %s" % (name, " -> ".join(path), walked), output)
        if "multiplayer failure" in output[:output.find('entered state "results"')]:
            fail("the %s run told a failure" % name, output)
    # The host's board holds both players and its four bots; the joining run prints its own as the
    # match ends, perhaps before the host's last changes are in (its results screen shows them), and
    # numbers the teams its own way: the bots' rows are the same on both.
    boards = final_board(hosted), final_board(joined)
    bots = [[line for line in board or [] if re.match(r"^quillbrawler: +\d+\. bot \d", line)] for board in boards]
    if not boards[0] or len(boards[0]) != 6 or len(bots[0]) != 4:
        fail("the host's final board does not hold both players and its four bots", hosted)
    if bots[0] != bots[1]:
        fail("the two runs' final boards differ:\n%s\n%s" % ("\n".join(boards[0]), "\n".join(boards[1] or [])),
             hosted + joined)
    for name, pixel in (("hosting", hosted_pixel), ("joining", joined_pixel)):
        expect_board(name, pixel)


def expect_board(name, pixel):
    rows = sum(1 for y in range(80, 248, 28)
               if count(pixel, 60, y + 6, 420, y + 20, lambda p: p == (40, 52, 110)) > 200)
    if rows < 6 or count(pixel, 100, 28, 380, 50, lambda p: p[0] >= 200 and 150 <= p[1] <= 230 and p[2] <= 90) < 60:
        fail("the %s run's results screen does not show the match's six rows (%d)" % (name, rows))


def developer_results(program, work):
    """The developer flows (-MultiplayerLocal -GameStates lan_host.states / lan_join.states) end their
    match on the same results screen: the board's six rows under its gold heading on both sides."""
    host, host_frame = window(program, work, "dev_host", [], "Results,20",
                              ["-MultiplayerLocal", "-GameStates", "lan_host.states"])
    host.wait_for(r'^quillbrawler: entered state "hosting"', "that it hosts", 240)
    join, join_frame = window(program, work, "dev_join", [], "Results,120",
                              ["-MultiplayerLocal", "-GameStates", "lan_join.states"])
    for name, running, frame in (("developer joining", join, join_frame), ("developer hosting", host, host_frame)):
        output, pixel = ended(running, frame, name)
        if not states(output) or states(output)[-1] != "results":
            fail("the %s run did not end in its results: %s" % (name, states(output)), output)
        expect_board(name, pixel)


# Nobody hosting, joined from the menu and from the joining side's developer flow: (run, extra options,
# keys, the frame of the main menu, the way to it).
NOBODY = [
    ("alone", [], JOIN + ["LanFailure,60,16"], "Home#3,30",
     ["searching", "nomatchfound", "lanerror", "lanfailure", "mainmenu", "start", "home"]),
    # A fresh save: the main menu opens on the first match's tutorial, which ESC closes.
    ("alone_developer", ["-MultiplayerLocal", "-GameStates", "lan_join.states"], ["LanFailure,60,16", "Tutorial,10,24"],
     "Home#2,30", ["searching", "nomatchfound", "lanerror", "lanfailure", "mainmenu", "start", "home", "tutorial",
                   "tutorialdone", "home"]),
]


def program_pid(wrapper):
    """The pid of the program xvfb-run started (its child, or its child's child)."""
    pending = [wrapper.run.pid]
    while pending:
        pid = pending.pop()
        try:
            children = open("/proc/%d/task/%d/children" % (pid, pid)).read().split()
        except OSError:
            continue
        for child in map(int, children):
            try:
                argv = open("/proc/%d/cmdline" % child, "rb").read().split(b"\0")
            except OSError:
                continue
            if argv and os.path.basename(argv[0]) == b"quillbrawler":
                return child
            pending.append(child)
    return None


def host_lost(program, work):
    """The host, hosting from the menu, killed as the match begins: the player who joined from the menu
    carries the match on alone under its own hosting and plays it to the results."""
    host, _ = window(program, work, "lost_host", HOST, "Results,20")
    host.wait_for(r'^quillbrawler: entered state "hosting"', "that it hosts", 240)
    join, join_frame = window(program, work, "survivor", JOIN, "Results,20")
    join.wait_for(r'^quillbrawler: entered state "match"', "that its match began", 240)
    host.wait_for(r'^quillbrawler: entered state "match"', "that its match began", 60)
    pid = program_pid(host)
    if pid is None:
        fail("the hosting run's program was not found", host.output())
    os.kill(pid, signal.SIGKILL)
    host.wait_end("killed")
    output, pixel = ended(join, join_frame, "survivor")
    path = ["match", "hostmigration", "migrationload", "continuedmatch", "results"]
    walked = [s for s in states(output) if s in path]
    if walked[-len(path):] != path:
        fail("the survivor did not carry the match on to its results: %s" % walked, output)
    rows = sum(1 for y in range(80, 248, 28)
               if count(pixel, 60, y + 6, 420, y + 20, lambda p: p == (40, 52, 110)) > 200)
    if rows != 5:
        fail("the survivor's results screen does not show it and the four bots (%d rows)" % rows, output)


def nobody_hosting(program, work):
    for name, extra, keys, dump, path in NOBODY:
        run, frame = window(program, work, name, keys, dump, extra)
        output, pixel = ended(run, frame, name)
        if 'quillbrawler: multiplayer failure: "NOT_VALID_GAME_TO_JOIN"' not in output:
            fail("the %s run, which found no match, did not say what failed" % name, output)
        walked = states(output)
        if walked[-len(path):] != path:
            fail("OK on the failure in the %s run did not lead back to the main menu: %s" % (name, walked), output)
        if not main_menu_on(pixel):
            fail("the main menu is not on the frame after the failure in the %s run" % name, output)


# ESC on each wait before the match: (run, keys, the state ESC is pressed in, the way back).
BACK = [
    ("back_choice", TO_LAN + ["Choice,30,24"], ["choice", "mainmenu", "start", "home"]),
    ("back_hosting", HOST + ["Hosting,60,24"], ["choice", "host", "hosting", "mainmenu", "start", "home"]),
    ("back_searching", TO_LAN + ["Choice,30,13", "Choice,40,16", "Searching,60,24"],
     ["choice", "join", "searching", "mainmenu", "start", "home"]),
]


def back_from_the_waits(program, work):
    for name, keys, path in BACK:
        run, frame = window(program, work, name, keys, "Home#3,30")
        output, pixel = ended(run, frame, name)
        walked = states(output)
        if walked[-len(path):] != path:
            fail("ESC in the %s run did not go %s: %s" % (name, " -> ".join(path), walked), output)
        if "multiplayer failure" in output:
            fail("the %s run told a failure on its way back" % name, output)
        if not main_menu_on(pixel):
            fail("the main menu is not on the frame after ESC in the %s run" % name, output)


def inside(program):
    work = tempfile.mkdtemp(prefix="qb_lan_menu_")
    a_match(program, work)
    host_lost(program, work)
    developer_results(program, work)
    nobody_hosting(program, work)
    back_from_the_waits(program, work)
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: from the main menu one run hosted a LAN match and another joined it, both to the same results; "
          "a join with nobody hosting was told and OK led back to the main menu, and ESC left every wait for it")


def main():
    program = sys.argv[1]
    if os.environ.get(INSIDE):
        inside(program)
        return
    if not shutil.which("xvfb-run") or not shutil.which("unshare") or not shutil.which("ip"):
        print("xvfb-run, unshare or ip is missing: LAN play from the menus is not walked")
        return
    probe = subprocess.run(["unshare", "--net", "true"], capture_output=True)
    if probe.returncode != 0:
        print("a private network namespace cannot be made here: LAN play from the menus is not walked")
        return
    # A network of its own: nothing outside hears the match, and no other match is found.
    script = ("ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo && exec /usr/bin/python3 %s %s"
              % (os.path.abspath(__file__), program))
    sys.exit(subprocess.run(["unshare", "--net", "sh", "-c", script], env=dict(os.environ, **{INSIDE: "1"})).returncode)


if __name__ == "__main__":
    main()
