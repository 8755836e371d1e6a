#!/usr/bin/python3
""""Play online" from the main menu with the sample as it ships (no development keys), in a window under
an X server of the test's own, walked as a player walks it.
- No room server runs: ESC while "Looking for a match..." shows leads back to the main menu at once,
  with no failure on the way.
- The sample room server runs (`-server -cfg server/RoomServer.cfg`, both sides moved to a free port by
  QOZ_ROOM_SERVER_PORT): the quick match finds it the way the sample configures it (through its cloud
  server, "DYNDNS_ROOMS") and hosts a room there, alone; ESC while "Waiting for players..." shows leads
  back to the main menu too.
Each run has its own save, cache and data folders, and the outside services' ports are ones nobody
serves. Usage: online_back_program.py <quillbrawler>"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile

from menus_program import count, read_tga
from online_menu_program import PLAY_ONLINE, TO_HOME, folders, states, unused_port
from running_program import RunningProgram, fail


def unused_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def plain_env(work, name, room_port):
    """A run of the sample's own configuration: its room server on `room_port`, the HTTP services and the
    platform's game service on ports nobody serves."""
    return dict(folders(work, name, os.environ), QOZ_ROOM_SERVER_PORT=str(room_port),
                QOZ_SERVICES_PORT=str(unused_tcp_port()), QOZ_GAME_SERVICE_PORT=str(unused_tcp_port()))


def window_run(program, work, name, env, keys, dump):
    # The X client libraries of the window's GL driver keep blocks to the end, in modules already
    # unloaded when the leak checker looks: the leak check is the headless runs'.
    asan = os.environ.get("ASAN_OPTIONS", "")
    env = dict(env, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")
    frame = os.path.join(work, name + ".tga")
    running = RunningProgram(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", program, "-frames", "6000",
                              "-ScriptKey", ";".join(keys), "-FrameDump", dump + "," + frame], env)
    status = running.wait_end("the " + name + " run", 240)
    output = running.output()
    if status != 0:
        fail("the %s run ended with status %d" % (name, status), output)
    if not os.path.exists(frame):
        fail("the %s run never came back to the main menu (no frame of it)" % name, output)
    return output, read_tga(frame)


def expect_back(name, output, frame, path):
    walked = [s for s in states(output) if s in path + ("onlinefailure", "onlineerror")]
    if walked[-len(path):] != list(path):
        fail("ESC in the %s run did not go %s: %s" % (name, " -> ".join(path), walked), output)
    if "multiplayer failure" in output:
        fail("the %s run told a failure on its way back" % name, output)
    # The main menu's "Play online" button on the frame after it.
    if count(frame, 8, 156, 112, 188, lambda p: p == (255, 200, 0)) < 500:
        fail("the main menu's \"Play online\" is not on the frame after ESC in the %s run" % name, output)


def main():
    program = sys.argv[1]
    if not shutil.which("xvfb-run"):
        print("xvfb-run is not installed: the windowed runs are skipped")
        return
    work = tempfile.mkdtemp(prefix="qb_online_back_")

    # Nobody on the room server's port: the search is left with ESC.
    nobody = unused_port()
    output, frame = window_run(program, work, "searching", plain_env(work, "searching", nobody),
                               TO_HOME + ["Home#2,20," + PLAY_ONLINE, "QuickMatch,30,24"], "Home#3,20")
    expect_back("searching", output, frame, ("onlinematch", "start", "quickmatch", "mainmenu", "start", "home"))

    # The sample room server, as it ships, on a free port.
    port = unused_port()
    server = RunningProgram([program, "-server", "-cfg", "server/RoomServer.cfg"],
                            dict(folders(work, "server", os.environ), QOZ_ROOM_SERVER_PORT=str(port)),
                            stdin=subprocess.PIPE)
    server.wait_for(r"RakNetServerModule: listening on 127\.0\.0\.1:%d " % port, "that it listens on its port", 60)
    output, frame = window_run(program, work, "hosting", plain_env(work, "hosting", port),
                               TO_HOME + ["Home#2,20," + PLAY_ONLINE, "HostLobby,30,24"], "Home#3,20")
    expect_back("hosting", output, frame,
                ("onlinematch", "start", "quickmatch", "lobby", "hostlobby", "mainmenu", "start", "home"))
    server.terminate()
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: ESC left the search and the lobby for the main menu, and the sample found its room server")


if __name__ == "__main__":
    main()
