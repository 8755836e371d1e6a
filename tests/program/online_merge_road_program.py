#!/usr/bin/python3
"""Two devices of one platform player along the player's own start-up flow (no "-GameStates"):
quillbrawler_services on free ports plays the platform game service with its player "G:1001". Device 1
starts for the first time, makes its character on the character screen and plays a bot match (its
experience and coins go up); its online profile P is registered and the player's "game_center" token
attached to it; the match's experience is uploaded as the match ends (the headless run ends on its results). Device 2 (its own save, cache and data-home folders, so its own device id) starts for
the first time too and makes a character of its own; its online profile finds the player's token on P,
merges into P and takes P's content: device 2 now plays device 1's character. The services' stored P
keeps the character with its experience and the token, and takes device 2's id. Each device started
again comes back in step on P, uploads, and P still holds the character with its experience. Device 3's
first Game Center login fails: the login is tried again in that run, and the device finds the token on P
in the same run.
Usage: online_merge_road_program.py <quillbrawler> <quillbrawler_services> <GameApp.cfg>"""
import json
import os
import re
import shutil
import sqlite3
import sys
import tempfile

from game_center_port import admin_post, with_game_center_port
from running_program import RunningProgram, fail
from running_program import start_services

FIRST_KEYS = "ServerMessage,40,16;Title,40,16;Character,40,16;Home#1,40,16;Results,30,16;Home#2,60,16"
SECOND_KEYS = "ServerMessage,40,16;Title,40,16;Character,40,16"
AGAIN_KEYS = "ServerMessage,40,16;Title,40,16"
# The first bot (slot 2 of the match's entity ids; the local player holds slot 1) is downed.
DOWN_ONE = "Match,300,Damage .entity 536870912 .amount 100000; EndMatch"
ONLINE = r'^quillbrawler: online profile "%s" '


def run_device(program, services, config, work, device, keys, command=None, profile=r"[0-9a-f]+", until=None,
               extra=(), to_end=False, language=None):
    """One run of a device on the start-up flow (`extra`: more options; `language`: the device's preferred
    language, as LANGUAGE gives it): with a command (or `to_end`), until it ends itself (the match's end, the
    last frame asked); otherwise until its online profile is in step and has uploaded."""
    home = os.path.join(work, "device%d" % device)
    for folder in ("save", "cache", "home"):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(home, "save") + "/",
                                 QOZ_CACHE_DIR=os.path.join(home, "cache") + "/",
                                 XDG_DATA_HOME=os.path.join(home, "home"), QOZ_ONLINE_ENVIRONMENT="LOCAL"))
    if language:
        env["LANGUAGE"] = language
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    argv = [program, "-headless", "-seed", "7", "-frames", "100000", "-cfg", config, "-GameInstance", str(device),
            "-ScriptKey", keys]
    if command:
        argv += ["-ScriptCommand", command]
    argv += list(extra)
    run = RunningProgram(argv, env)
    try:
        if command or to_end:
            status = run.wait_end("after the match or the last frame (a headless run ends with it)", 300)
            if status != 0:
                fail("device %d's run ended with status %d" % (device, status), run.output())
        else:
            run.wait_for((ONLINE % profile) + r"status 3 error 0$", "device %d in step" % device, 180)
            run.wait_for((ONLINE % profile).rstrip(" ") + r": uploaded$", "device %d's upload" % device, 60)
            if until:
                run.wait_for(until, "device %d at %s" % (device, until), 60)
    finally:
        if run.run.poll() is None:
            run.terminate(30)
    output = run.output()
    print("== device %d\n%s" % (device, output))
    return output


def stored(work, profile):
    """The services' stored profile P (its JSON), its tokens and the devices bound to it."""
    db = sqlite3.connect(os.path.join(work, "services.db"))
    try:
        row = db.execute("SELECT profile FROM profiles WHERE id = ?", (profile,)).fetchone()
        tokens = db.execute("SELECT type, token FROM tokens WHERE profile = ?", (profile,)).fetchall()
    finally:
        db.close()
    if not row:
        fail("the services store no profile %s" % profile)
    return json.loads(row[0]), set(tokens)


def experience(body, name):
    """The stored experience of the character called `name` (None when the profile has no such one)."""
    for player in body.get("Profiles", []):
        if player.get("Name") == name:
            value = player.get("stats", {}).get("experience_points", [None, 0])
            return value[1] if isinstance(value, list) and len(value) > 1 else None
    return None


def expect_kept(work, profile, name, least, when):
    body, tokens = stored(work, profile)
    xp = experience(body, name)
    if xp is None or xp < least:
        fail("%s: the stored profile %s lost the character %r (experience %r, at least %d wanted): %s"
             % (when, profile, name, xp, least, json.dumps(body)[:600]))
    if ("game_center", "G:1001") not in tokens:
        fail("%s: the stored profile %s lost the player's token: %s" % (when, profile, sorted(tokens)))
    return xp, tokens


def main():
    program, services_program, sample = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="qb_online_merge_")
    services = start_services(services_program, os.path.join(work, "services.db"))
    try:
        token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
        admin_post(services.port, token, "/admin/gamecenter/players",
                   {"id": "G:1001", "alias": "Inkwell", "secret": "s3cret"})
        config = os.path.join(work, "GameApp.cfg")
        with open(config, "w", encoding="utf-8") as out:
            out.write(with_game_center_port(open(sample, encoding="utf-8").read(), services.game_port))

        first = run_device(program, services, config, work, 1, FIRST_KEYS, DOWN_ONE)
        players = re.findall(r'^quillbrawler: active player profile "([^"]+)"', first, re.M)
        if not players:
            fail("device 1 made no character", first)
        name = players[-1]
        ids = re.findall((ONLINE % "([0-9a-f]+)") + r"status 3 error 0$", first, re.M)
        if not ids:
            fail("device 1's online profile never came in step", first)
        profile = ids[-1]
        # The match's experience went up as the match ended, though the run ended on its results.
        if not re.search((ONLINE % profile).rstrip(" ") + r": uploaded$", first[first.index("the match was ended"):], re.M):
            fail("device 1 did not upload its profile after the match", first)
        expect_kept(work, profile, name, 1, "after device 1's match, before its next start")
        run_device(program, services, config, work, 1, AGAIN_KEYS, profile=profile)
        xp, tokens = expect_kept(work, profile, name, 1, "after device 1's match and next start")
        device1 = {t for kind, t in tokens if kind == "uniqueDeviceId"}

        # Device 2 makes no character of its own over the merged one: the main menu opens on it.
        second = run_device(program, services, config, work, 2, SECOND_KEYS, profile=profile,
                            until=r'(?i)^quillbrawler: entered state "home"$')
        if not re.search(r'^quillbrawler: online profile "[0-9a-f]+": the token is profile "%s"\'s$' % profile,
                         second, re.M):
            fail("device 2 did not find the player's token on device 1's profile", second)
        if not re.search((ONLINE % profile) + r"compared: kind 5$", second, re.M):
            fail("device 2 did not download the merged profile", second)
        after = second[second.index("compared: kind 5"):]
        if not re.search(r'^quillbrawler: active player profile "%s"' % re.escape(name), after, re.M):
            fail("device 2 does not play device 1's character %r after the merge" % name, second)
        _, tokens = expect_kept(work, profile, name, xp, "after the merge")
        if not {t for kind, t in tokens if kind == "uniqueDeviceId"} - device1:
            fail("the merged profile did not take device 2's id: %s" % sorted(tokens))

        # Device 3's first Game Center login fails: the login is tried again in the same run, and the
        # device finds the player's profile then, not at its next start.
        admin_post(services.port, token, "/admin/gamecenter/script", {"op": "Authenticate", "code": 3, "count": 1})
        third = run_device(program, services, config, work, 3, SECOND_KEYS,
                           until=r'^quillbrawler: online profile "[0-9a-f]+": the token is profile "%s"\'s$' % profile)
        if not re.search(r"^community manager: set up; login states: Game Center 3", third, re.M):
            fail("device 3's first Game Center login did not fail as scripted", third)
        if not re.search(r"^community manager: Game Center's login failed; trying again \(1 of \d+\)$", third, re.M):
            fail("device 3 did not try Game Center's login again", third)

        for device in (1, 2):
            again = run_device(program, services, config, work, device, AGAIN_KEYS, profile=profile)
            if re.search(r'^quillbrawler: online profile "(?!%s)[0-9a-f]+" status' % profile, again, re.M):
                fail("device %d's next sync went to a profile other than %s" % (device, profile), again)
            if not re.search(r'^quillbrawler: active player profile "%s"' % re.escape(name), again, re.M):
                fail("device %d's next start does not play %r" % (device, name), again)
            expect_kept(work, profile, name, xp, "after device %d's next sync" % device)
    finally:
        services.terminate()
        shutil.rmtree(work, ignore_errors=True)
    print("PASS: both devices play %r on the online profile %s, its experience kept" % (name, profile))


if __name__ == "__main__":
    main()
