#!/usr/bin/python3
"""The community and maintenance script functions in the program: "community_tools.states" run headless
on a fresh save folder and a cache folder holding a photo, a download and a link to a folder outside,
beside another program's cache folder. Each step of the flow waits for the answer its function raises
("SOCIAL_FACEBOOK", the "_Done" actions, "Playhaven_Dismissed", "NewDataAvailable_YES"), so the states
entered say that each answered; the store page and Game Center are said, not opened; the cache folder
is empty afterwards while the folder beside it and the link's target keep their files; and the
developers' community test is not offered in a player's game (the states report its name and the
flow stays in "DeveloperTests"). A second run on a copy of the sample content packed with the game
parameters' "developer_mode" on goes on through the developers' tests and cheats to
"DeveloperTestsDone". Usage: community_tools_program.py <quillbrawler> <quillbrawler_pack> <data folder>
<generated sounds folder>"""
import own_home  # noqa: F401  (a run started by hand takes a home of its own)
import os
import re
import shutil
import subprocess
import sys
import tempfile


def fail(text, output=""):
    print("FAIL: " + text)
    print(output)
    sys.exit(1)


PLAYER_STATES = ["start", "social", "friends", "leaderboards", "debugleaderboard", "moregames", "maintenance", "caches",
                 "developertests"]
LOOSE = ("GameApp.cfg", "ExternalMsgs.cfg", "CloudServer.cfg")


def run_flow(program, env):
    try:
        run = subprocess.run([program, "-headless", "-frames", "60", "-GameStates", "community_tools.states"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace", timeout=300)
    except subprocess.TimeoutExpired as expired:
        fail("the run did not end in 300 s", expired.output or "")
    print(run.stdout)
    if run.returncode != 0:
        fail("exit code %d" % run.returncode, run.stdout)
    if "Sanitizer" in run.stdout:
        fail("the sanitizers reported", run.stdout)
    return run.stdout


def entered(out):
    return [s.lower() for s in re.findall(r'^quillbrawler: entered state "([^"]*)"$', out, re.M)]


def developer_content(pack, data, sounds, work):
    """The sample content packed as the build packs it, its game parameters in developer mode."""
    source = os.path.join(work, "source")
    out = os.path.join(work, "data")
    shutil.copytree(data, source, symlinks=True)
    params = os.path.join(source, "qzb", "game_params.txt")
    with open(params) as f:
        text = f.read()
    top = re.search(r"^\{", text, re.M)
    if not top:
        fail("no top-level dictionary in " + params)
    with open(params, "w") as f:
        f.write(text[:top.end()] + " .developer_mode true" + text[top.end():])
    documents = []
    for root, _, files in os.walk(source):
        for name in files:
            relative = os.path.relpath(os.path.join(root, name), source)
            if relative not in LOOSE and not relative.startswith("server" + os.sep):
                documents.append(relative)
    sound_files = sorted(os.path.relpath(os.path.join(r, n), sounds) for r, _, fs in os.walk(sounds) for n in fs)
    packed = subprocess.run([pack, source, out, "sgx", "GameApp.cfg", "core"] + sorted(documents) + ["--from", sounds] +
                            sound_files, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    if packed.returncode != 0:
        fail("the content could not be packed", packed.stdout)
    for name in ("ExternalMsgs.cfg", "CloudServer.cfg"):
        shutil.copy(os.path.join(data, name), out)
    shutil.copytree(os.path.join(data, "server"), os.path.join(out, "server"))
    return out


def main():
    program, pack, data, sounds = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as work:
        caches = os.path.join(work, "caches")
        own = os.path.join(caches, "quillbrawler")
        other = os.path.join(caches, "another_game")
        outside = os.path.join(work, "outside")
        for folder in (os.path.join(own, "photos"), other, outside, os.path.join(work, "save")):
            os.makedirs(folder)
        for path, text in ((os.path.join(own, "photos", "friend.png"), "p"), (os.path.join(own, "download.bin"), "d"),
                           (os.path.join(other, "save.dat"), "theirs"), (os.path.join(outside, "keep.txt"), "mine")):
            with open(path, "w") as f:
                f.write(text)
        os.symlink(outside, os.path.join(own, "link"))
        env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_CACHE_DIR=own + "/")
        out = run_flow(program, env)
        if entered(out) != PLAYER_STATES:
            fail("the states entered were %s, not %s" % (entered(out), PLAYER_STATES), out)
        for said in ("the store page itms-apps://apps.quillbrawler.invalid/apps/quillbrawler: not available on this platform",
                     "Game Center: opening the Game Center application (gamecenter:): not available on this platform"):
            if said not in out:
                fail("the run did not say \"%s\"" % said, out)
        if not re.search(r'"tarvock_configreportscore_1" names no state and no registered script function', out, re.I):
            fail("the developers' test was offered in a player's game", out)
        if "developertestsdone" in out.lower():
            fail("the developers' test answered in a player's game", out)
        if os.listdir(own):
            fail("the cache folder still holds %s" % os.listdir(own), out)
        for kept in (os.path.join(other, "save.dat"), os.path.join(outside, "keep.txt")):
            if not os.path.isfile(kept):
                fail("%s is gone: the cache removal reached past the game's own folder" % kept, out)

        developer = developer_content(pack, data, sounds, work)
        os.makedirs(os.path.join(work, "save2"))
        out = run_flow(program, dict(env, QOZ_DATA_DIR=developer, QOZ_SAVE_DIR=os.path.join(work, "save2") + "/"))
        wanted = PLAYER_STATES + ["cheats", "developertestsdone"]
        if entered(out) != wanted:
            fail("in developer mode the states entered were %s, not %s" % (entered(out), wanted), out)
        if re.search(r"names no state and no registered script function", out):
            fail("a function of the flow was not registered in developer mode", out)
    print("community tools: every step answered; the game's cache emptied, the rest kept; the developers' "
          "functions only in developer mode")


main()
