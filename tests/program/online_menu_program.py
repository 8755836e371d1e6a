#!/usr/bin/python3
"""Online play from the main menu, walked as a player walks it, in a window under an X server of the
test's own: past the title, the first character and the tutorial, a click on "Play online" starts the
quick match, which looks for the room server its configuration names ("Multiplayer" / "Remoto" of a
copy of the sample's GameApp.cfg, development keys on, the server's port one nobody listens on).
The failure is told on screen as a pop-up: its heading in gold and its message, in the player's
language (English, then Spanish chosen from Options -> Language: the Spanish heading is wider, and
no text of the way lacks its Spanish), and the output names the failure; OK on the pop-up leads back
to the main menu, which shows again. With a room server on a free port and a headless run of the
online sample flow there first, "Play online" joins that run's match and plays it to the results
screen. The online lobby's developer flow (-GameStates
online_lobby.states) shows the same pop-up.
Usage: online_menu_program.py <quillbrawler> <data folder>"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

from menus_program import count, read_tga
from running_program import RunningProgram, fail

# The layout is 480 x 320 over the 1280 x 720 view.
PLAY_ONLINE = "t%d:%d" % ((8 + 52) * 1280 // 480, (154 + 18) * 720 // 320)
HOME_OPTIONS = "t640:%d" % ((52 + 16 + 32) * 720 // 320)
LANGUAGE_ROW = "t640:%d" % ((48 + 18 + 36 * 3) * 720 // 320)
SPANISH_ROW = "t640:%d" % ((20 + 35 + 17) * 720 // 320)
TO_HOME = ["Title,20,16", "Character,20,16", "Tutorial,10,24"]
TO_SPANISH = ["Home#2,20," + HOME_OPTIONS, "Options,20," + LANGUAGE_ROW, "Languages,20," + SPANISH_ROW,
              "Languages,60,24", "Options#2,20,24"]


def unused_port():
    """A UDP port of the loopback that nothing holds now."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def config(data, path, port=None):
    """The sample configuration with the remote back end in development mode naming a room server at
    `port` (by default one nobody listens on)."""
    text = open(os.path.join(data, "GameApp.cfg"), encoding="utf-8").read()
    start, end = text.find("  .Multiplayer {"), text.find("\n  .Community")
    if start < 0 or end < 0:
        fail("the sample configuration has no multiplayer section")
    text = (text[:start] + '  .Multiplayer { .Develop 1 .Remoto [ { .type RakNet .Develop_DisableUPNP true '
            '.Develop_DisableNatTypeDetection true .TimeOutConnections 4000 .Develop_ServerTable '
            '{ .ServerAddr "127.0.0.1" .ServerPort %d } } ] }' % (port or unused_port()) + text[end:])
    open(path, "w", encoding="utf-8").write(text)
    return path


def folders(work, name, env):
    """The environment of a run with save, cache and data folders of its own."""
    home = os.path.join(work, name)
    for folder in ("save", "cache", "data"):
        os.makedirs(os.path.join(home, folder))
    return dict(env, QOZ_SAVE_DIR=os.path.join(home, "save") + "/", QOZ_CACHE_DIR=os.path.join(home, "cache") + "/",
                XDG_DATA_HOME=os.path.join(home, "data"))


def run(program, work, name, cfg, keys, dump, extra=()):
    """A run in a window on a fresh save, the keys played and the frame written; its output."""
    # The X client libraries of the window's GL driver keep blocks to the end, in modules already
    # unloaded when the leak checker looks: the leak check is the headless runs'.
    asan = os.environ.get("ASAN_OPTIONS", "")
    env = folders(work, name, dict(os.environ, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0"))
    frame = os.path.join(work, name + ".tga")
    running = RunningProgram(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", program, "-frames", "6000", "-cfg", cfg]
                             + (["-ScriptKey", ";".join(keys)] if keys else []) + list(extra)
                             + ["-FrameDump", dump + "," + frame], env)
    status = running.wait_end("the " + name + " run", 240)
    output = running.output()
    if status != 0:
        fail("the %s run ended with status %d" % (name, status), output)
    if not os.path.exists(frame):
        fail("the %s run wrote no frame" % name, output)
    return output, read_tga(frame)


def states(output):
    # A state is printed in the spelling its id was first made with: the case does not count.
    return [s.lower() for s in re.findall(r'^quillbrawler: entered state "(\w+)"', output, re.M)]


def gold(p):
    return p[0] >= 200 and 150 <= p[1] <= 230 and p[2] <= 90


def title_width(pixel):
    """How wide the pop-up's gold heading is (layout units)."""
    columns = [x for x in range(44, 436) if any(gold(pixel(x, y)) for y in range(92, 112))]
    return columns[-1] - columns[0] if columns else 0


def expect_popup(name, output, pixel, path=("home", "onlinematch", "quickmatch", "onlinefailure")):
    if 'quillbrawler: multiplayer failure: "SERVER_UNREACHABLE"' not in output:
        fail("the %s run did not say what failed" % name, output)
    walked = [s for s in states(output) if s in path]
    if walked[-len(path):] != list(path):
        fail("the %s run did not go %s: %s" % (name, " -> ".join(path), walked), output)
    border = count(pixel, 60, 80, 420, 82, lambda p: p == (255, 200, 0))
    message = count(pixel, 60, 130, 420, 185, lambda p: min(p) >= 200)
    if border < 200 or title_width(pixel) < 60 or message < 60:
        fail("the %s run shows no failure pop-up (border %d, heading %d wide, message %d)"
             % (name, border, title_width(pixel), message), output)


def play_a_match(program, data, work):
    """With a room server on a free port and another player there first (a headless run of the online
    sample flow, which then hosts), "Play online" from the main menu joins that player's room and plays
    the match to its results: the results screen lists both players and the host's four bots."""
    server_home = os.path.join(work, "server")
    os.makedirs(server_home)
    conf = os.path.join(server_home, "ServersConf.cfg")
    open(conf, "w").write('{ .LogFile "RoomServer.log" .LogPath "save/logs" .Sleep 1 .RakNetServerModule { .Port 0 '
                          '.Plugings [ ROOMS_SERVER STATISTICS_SERVER ] .TimeoutBackGround 5000 } }\n')
    server = RunningProgram([program, "-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf", conf],
                            folders(work, "server_run", os.environ), stdin=subprocess.PIPE)
    port = int(server.wait_for(r"RakNetServerModule: listening on 127\.0\.0\.1:(\d+)", "its port", 60).group(1))
    cfg = config(data, os.path.join(work, "OnlineApp.cfg"), port)
    host = RunningProgram([program, "-headless", "-frames", "40000", "-cfg", cfg, "-GameStates", "online_quickmatch.states"],
                          folders(work, "host", os.environ))
    host.wait_for(r'^quillbrawler: entered state "hostlobby"', "that it hosts", 120)
    output, pixel = run(program, work, "match", cfg, TO_HOME + ["Home#2,20," + PLAY_ONLINE], "Results,20")
    host.wait_end("the host's run", 120)
    server.terminate()
    walked = [s for s in states(output) if s in ("home", "onlinematch", "quickmatch", "lobby", "clientlobby", "match",
                                                  "results")]
    if walked[-7:] != ["home", "onlinematch", "quickmatch", "lobby", "clientlobby", "match", "results"]:
        fail("Play online did not join the other player's match and play it to its results: %s" % walked, output)
    board = output[output.rfind("final scoreboard"):]
    if not re.search(r"^quillbrawler: +\d+\. player [0-9a-f]+ ", board, re.M) or len(re.findall(r"\. bot \d", board)) != 4:
        fail("the menu's run did not end on a board with the other player and the host's bots", output + host.output())
    rows = sum(1 for y in range(80, 248, 28) if count(pixel, 60, y + 6, 420, y + 20, lambda p: p == (40, 52, 110)) > 200)
    heading = count(pixel, 100, 28, 380, 50, gold)
    if rows < 6 or heading < 60:
        fail("the results screen does not show the match's board (%d rows, heading %d)" % (rows, heading), output)


def main():
    program, data = sys.argv[1:3]
    if not shutil.which("xvfb-run"):
        print("xvfb-run is not installed: the windowed runs are skipped")
        return
    work = tempfile.mkdtemp(prefix="qb_online_menu_")
    cfg = config(data, os.path.join(work, "GameApp.cfg"))

    english, english_frame = run(program, work, "english", cfg, TO_HOME + ["Home#2,20," + PLAY_ONLINE],
                                 "OnlineFailure,40")
    expect_popup("English", english, english_frame)

    spanish, spanish_frame = run(program, work, "spanish", cfg, TO_HOME + TO_SPANISH + ["Home#3,20," + PLAY_ONLINE],
                                 "OnlineFailure,40")
    expect_popup("Spanish", spanish, spanish_frame)
    chosen = spanish.find('quillbrawler: entered state "languages"')
    missing = [line for line in spanish[chosen:].splitlines()
               if line.startswith("translate: no text for") and "in language 1" in line]
    if missing:
        fail("texts of the way without Spanish:\n" + "\n".join(missing), spanish)
    if title_width(spanish_frame) <= title_width(english_frame) + 10:
        fail("the pop-up's heading is not in Spanish (%d wide, %d in English)"
             % (title_width(spanish_frame), title_width(english_frame)), spanish)

    # The online lobby's developer flow tells the same failure the same way.
    lobby, lobby_pixel = run(program, work, "lobby", cfg, [], "OnlineFailure,40", ["-GameStates", "online_lobby.states"])
    expect_popup("lobby", lobby, lobby_pixel, ("quickmatch", "onlinefailure"))

    back, back_frame = run(program, work, "back", cfg, TO_HOME + ["Home#2,20," + PLAY_ONLINE, "OnlineFailure,40,16"],
                           "Home#3,20")
    walked = states(back)
    if walked[walked.index("onlinefailure"):] != ["onlinefailure", "mainmenu", "start", "home"]:
        fail("OK on the failure did not lead back to the main menu: %s" % walked, back)
    # The main menu's heading band and its "Play online" button again.
    if count(back_frame, 8, 156, 112, 188, lambda p: p == (255, 200, 0)) < 500:
        fail("the main menu's \"Play online\" is not on the frame after the failure", back)
    play_a_match(program, data, work)
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: Play online from the main menu looked for the configured room server, told its failure in English "
          "and Spanish, and OK led back to the main menu")


if __name__ == "__main__":
    main()
