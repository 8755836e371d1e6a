#!/usr/bin/python3
"""A LAN match that cannot go on is told on screen, in a window under an X server of the test's own,
on a private network whose only interface is loop-back: a headless run hosts the arena's match
(lan_host.states), a windowed run finds and joins it (lan_join.states), and the host is killed as
soon as it hears the player, before any match to carry on. The joining run says what failed in its
output ("CONNECTION_CLOSED_OR_LOST") and goes through "LanError" to "LanFailure", whose pop-up shows
the gold heading and the message; in Spanish (chosen first from the main menu's Options -> Language,
the save kept for the LAN run) the heading is the Spanish one, wider, and no text of the way lacks
its Spanish from the lost host on. Each run has save, cache and data folders of its own.
Usage: lan_failure_program.py <quillbrawler> <data folder>"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from menus_program import count, read_tga
from online_menu_program import TO_HOME, TO_SPANISH, config, gold, states, title_width
from running_program import RunningProgram, fail

INSIDE = "QOZ_LAN_FAILURE_INSIDE"


def home_env(work, name, env):
    home = os.path.join(work, name)
    for folder in ("save", "cache", "data"):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
    return dict(env, QOZ_SAVE_DIR=os.path.join(home, "save") + "/", QOZ_CACHE_DIR=os.path.join(home, "cache") + "/",
                XDG_DATA_HOME=os.path.join(home, "data"))


def window_env(env):
    # The X client libraries of the window's GL driver keep blocks to the end, in modules already
    # unloaded when the leak checker looks: the leak check is the headless runs'.
    asan = env.get("ASAN_OPTIONS", "")
    return dict(env, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")


def choose_spanish(program, data, work, name):
    """A run of the menus that picks Spanish, kept in the save of `name`."""
    env = window_env(home_env(work, name, os.environ))
    frame = os.path.join(work, name + "_menu.tga")
    running = RunningProgram(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", program, "-frames", "6000", "-cfg",
                              config(data, os.path.join(work, "menu.cfg")), "-ScriptKey", ";".join(TO_HOME + TO_SPANISH),
                              "-FrameDump", "Options#2,40," + frame], env)
    if running.wait_end("after choosing Spanish", 240) != 0 or not os.path.exists(frame):
        fail("the menus run did not choose Spanish", running.output())


def lost_host(program, work, name):
    """The joining run's output and frame of its failure, its host killed before the load."""
    host = RunningProgram([program, "-headless", "-MultiplayerLocal", "-frames", "6000", "-GameStates", "lan_host.states"],
                          home_env(work, name + "_host", os.environ))
    frame = os.path.join(work, name + ".tga")
    client = RunningProgram(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", program, "-MultiplayerLocal", "-frames",
                             "6000", "-GameStates", "lan_join.states", "-FrameDump", "LanFailure,40," + frame],
                            window_env(home_env(work, name, os.environ)))
    host.wait_for(r'entered state "playerjoined"', "that it heard the player", 120)
    host.run.kill()
    host.wait_end("killed")
    status = client.wait_end("after the failure's frame", 120)
    output = client.output()
    if status != 0 or not os.path.exists(frame):
        fail("the %s run wrote no frame of its failure (status %d)" % (name, status), output)
    return output, read_tga(frame)


def expect_popup(name, output, pixel):
    if 'quillbrawler: multiplayer failure: "CONNECTION_CLOSED_OR_LOST"' not in output:
        fail("the %s run did not say what failed" % name, output)
    walked = states(output)
    if walked[-3:] != ["joined", "lanerror", "lanfailure"]:
        fail("the %s run did not go joined -> lanerror -> lanfailure: %s" % (name, walked), output)
    border = count(pixel, 60, 80, 420, 82, lambda p: p == (255, 200, 0))
    message = count(pixel, 60, 130, 420, 185, lambda p: min(p) >= 200)
    if border < 200 or title_width(pixel) < 60 or message < 60:
        fail("the %s run shows no failure pop-up (border %d, heading %d wide, message %d)"
             % (name, border, title_width(pixel), message), output)


def inside(program, data):
    work = tempfile.mkdtemp(prefix="qb_lan_failure_")
    english, english_frame = lost_host(program, work, "english")
    expect_popup("English", english, english_frame)
    choose_spanish(program, data, work, "spanish")
    spanish, spanish_frame = lost_host(program, work, "spanish")
    expect_popup("Spanish", spanish, spanish_frame)
    # From the lost host on (the start-up's own texts are the start-up's tests').
    failed = spanish[spanish.find('quillbrawler: entered state "joined"'):]
    missing = [line for line in failed.splitlines() if line.startswith("translate: no text for") and "in language 1" in line]
    if missing:
        fail("texts of the way without Spanish:\n" + "\n".join(missing), spanish)
    if title_width(spanish_frame) <= title_width(english_frame) + 10:
        fail("the pop-up's heading is not in Spanish (%d wide, %d in English)"
             % (title_width(spanish_frame), title_width(english_frame)), spanish)
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: the LAN run that lost its host before the match told it on screen, in English and Spanish, and in "
          "its output")


def main():
    program, data = sys.argv[1:3]
    if os.environ.get(INSIDE):
        inside(program, data)
        return
    if not shutil.which("xvfb-run") or not shutil.which("unshare") or not shutil.which("ip"):
        print("xvfb-run, unshare or ip is missing: the LAN failure's window is not checked")
        return
    # A network of its own: nothing outside hears the match, and no other match is found.
    script = ("ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo && exec /usr/bin/python3 %s %s %s"
              % (os.path.abspath(__file__), program, data))
    probe = subprocess.run(["unshare", "--net", "true"], capture_output=True)
    if probe.returncode != 0:
        print("a private network namespace cannot be made here: the LAN failure's window is not checked")
        return
    sys.exit(subprocess.run(["unshare", "--net", "sh", "-c", script], env=dict(os.environ, **{INSIDE: "1"})).returncode)


if __name__ == "__main__":
    main()
