#!/usr/bin/env python3
"""The quick match's wait over the arena, read from a window's frames.

A room server on a free port and a run of the online sample flow in a window (Xvfb): alone in the
room, the run makes it and hosts, and waits for players in "HostLobby" while the lobby's arena plays
behind the wait. Two frames of that wait must show the wait's band and its gold text over the arena,
inside the band. The run has its own save, cache and data folders.

Usage: online_waits_program.py <quillbrawler> <data folder>
"""
import os
import sys
import tempfile
import shutil
import subprocess

from menus_program import count, read_tga
from online_menu_program import config, folders, gold
from running_program import RunningProgram, fail

# The band of data/ui/online_wait.ui, in the 480 x 320 layout.
BAND = (0, 115, 480, 205)
TICKS = (30, 90)


def dark(p):
    return max(p) <= 60


def expect_wait(name, frame, output):
    if not os.path.exists(frame):
        fail("the window's run wrote no frame " + name, output)
    pixel = read_tga(frame)
    x0, y0, x1, y1 = BAND
    band = count(pixel, x0, y0, x1, y1, lambda p: dark(p) or gold(p))
    text = count(pixel, x0, y0, x1, y1, gold)
    # The text's rows stay inside the band: no gold in the strips just outside it.
    spill = count(pixel, 20, y0 - 6, 460, y0, gold) + count(pixel, 20, y1, 460, y1 + 6, gold)
    if band < 0.9 * (x1 - x0) * (y1 - y0) or text < 300 or spill > 20:
        fail("the window's run shows no whole wait over the arena in frame %s (band %d of %d, text %d, outside %d)"
             % (name, band, (x1 - x0) * (y1 - y0), text, spill), output)


def main():
    program, data = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="qb_online_waits_")
    runs = []
    try:
        server_home = os.path.join(work, "server")
        os.makedirs(server_home)
        conf = os.path.join(server_home, "ServersConf.cfg")
        open(conf, "w").write('{ .LogFile "RoomServer.log" .LogPath "save/logs" .Sleep 1 .RakNetServerModule { .Port 0 '
                              '.Plugings [ ROOMS_SERVER STATISTICS_SERVER ] .TimeoutBackGround 5000 } }\n')
        server = RunningProgram([program, "-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf", conf],
                                folders(work, "server_run", os.environ), stdin=subprocess.PIPE)
        runs.append(server)
        port = int(server.wait_for(r"RakNetServerModule: listening on 127\.0\.0\.1:(\d+)", "its port", 60).group(1))
        cfg = config(data, os.path.join(work, "OnlineApp.cfg"), port)
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = folders(work, "window", dict(os.environ, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0"))
        frame = os.path.join(work, "wait.tga")
        window = RunningProgram(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", program, "-frames", "6000", "-cfg", cfg,
                                 "-GameStates", "online_quickmatch.states",
                                 "-FrameDump", "hostlobby,%s,%s" % (":".join(str(t) for t in TICKS), frame)], env)
        runs.append(window)
        window.wait_end("at its last frame", 240)
        output = window.output()
        if 'quillbrawler: entered state "hostlobby"' not in output:
            fail("the window's run did not come to host its room", output)
        for ticks in TICKS:
            expect_wait(str(ticks), frame.replace(".tga", "-%d.tga" % ticks), output)
        print("the wait shows over the arena")
    finally:
        for run in runs:
            run.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
