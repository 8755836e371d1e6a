#!/usr/bin/python3
"""Friends who play, two players in the program: quillbrawler_services runs on free ports, told the
game in place of the sample "LOCAL" online settings' ones, and plays the platform game service, where "Inkwell"
(G:1001) and "Ann" (G:1003) are friends. Two instances of the game, each with its own save folder and
its own account in its configuration, run "friends_online.states" headless. Ann's run first: her
online profile is registered, her game-service id attached to it, and her device's push address (the
push gateway's token for it, "TARVOCK_SetPushNotificationToken") stored with it. Then Inkwell's: his friends
module takes the service's friends into its list, stores their ids in his online profile, hears back
which of them have a profile (Ann's user id), fetches her reduced profile and lists her in
"FriendsProvider" with the name and level of her stored profile, which the test reads from the
services' database. Ann's player profile ("Ada", level 7) is written beforehand by the game suite's
helper. Usage: friends_online_program.py <quillbrawler> <quillbrawler_services> <GameApp.cfg> <test_game_app>"""
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

from push_program import game_config, make_certificates
from running_program import RunningProgram, fail
from running_program import start_services as start_free_services

PLAYERS = {"inkwell": ("G:1001", "Inkwell", "s3cret"), "ann": ("G:1003", "Ann", "x")}


def admin(services, token, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (services.port, path), data=json.dumps(body).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read().decode()


def start_services(program, work):
    """The services on free ports, their state in work/services.db, with the push gateway of the test's
    certificates: (services, game port, admin token, push port)."""
    services = start_free_services(program, os.path.join(work, "services.db"), [
        "--push-cert", os.path.join(work, "gateway.pem"), "--push-key", os.path.join(work, "gateway.key"),
        "--push-ca", os.path.join(work, "ca.pem")])
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 40).group(1)
    push = int(services.wait_for(r"^services push 127\.0\.0\.1:(\d+)", "its push gateway's port", 40).group(1))
    return services, services.game_port, token, push


def configure(sample, work, game, push, who):
    player, _, secret = PLAYERS[who]
    text = open(sample, encoding="utf-8").read()
    gamecenter = '.GameCenter { .Address "127.0.0.1" .Port %d .PlayerId "%s" .Secret "%s" .Version "6.0" }' % (
        game, player, secret)
    text, count = re.subn(r"\.GameCenter \{[^}]*\}", gamecenter, text)
    if count != 1:
        fail("the sample configuration has no \"GameCenter\"")
    config = os.path.join(work, "GameApp-%s-game.cfg" % who)
    with open(config, "w", encoding="utf-8") as out:
        out.write(text)
    # Each device registers with the push gateway under its own id.
    return game_config(config, work, push, "device-" + who)


def write_player(suite, work, who, writer="DISABLED_WriteAdaForTheProgram"):
    """A player profile in the run's save folder ("Ada", level 7, unless told), by the game suite's helper."""
    save = os.path.join(work, who)
    os.makedirs(save, exist_ok=True)
    env = dict(os.environ, QOZ_PROFILE_OUT=save, QOZ_SAVE_DIR=os.path.join(work, "writer") + "/")
    helper = subprocess.run([suite, "--gtest_also_run_disabled_tests", "--gtest_filter=ProfilesModuleTest." + writer],
                            env=env, capture_output=True, text=True, timeout=240)
    if helper.returncode != 0:
        fail("the game suite did not write %s's player" % who, helper.stdout + helper.stderr)


def start_run(program, services, config, work, who, extra=(), states="friends_online.states"):
    save = os.path.join(work, who) + "/"
    os.makedirs(save, exist_ok=True)
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=save, QOZ_ONLINE_ENVIRONMENT="LOCAL"))
    return RunningProgram([program, "-headless", "-frames", "1000000", "-cfg", config, "-GameStates", states] +
                          list(extra), env)


def stored_profile(db, player):
    """The user id of the profile that holds the game-service id, and its stored reduced profile."""
    with sqlite3.connect(db) as connection:
        row = connection.execute("SELECT p.id, p.reduced FROM tokens t JOIN profiles p ON p.id = t.profile "
                                 "WHERE t.type = 'game_center' AND t.token = ?", (player,)).fetchone()
    return (row[0], json.loads(row[1])) if row else (None, None)


def main():
    program, services_program, sample, suite = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="qb_friends_online_")
    write_player(suite, work, "ann")
    db = os.path.join(work, "services.db")
    make_certificates(work)
    services, game, token, push = start_services(services_program, work)
    runs = []
    try:
        for player, alias, secret in PLAYERS.values():
            admin(services, token, "/admin/gamecenter/players", {"id": player, "alias": alias, "secret": secret})
        admin(services, token, "/admin/gamecenter/friends", {"id": "G:1001", "friends": ["G:1003"]})
        admin(services, token, "/admin/gamecenter/friends", {"id": "G:1003", "friends": ["G:1001"]})

        ann = start_run(program, services, configure(sample, work, game, push, "ann"), work, "ann", ["-ActiveProfile", "Ada"])
        runs.append(ann)
        ann.wait_for(r'^quillbrawler: online profile "[0-9a-f]+": uploaded$', "Ann's upload", 150)
        # Her game-service id is attached to her profile and went up with it.
        deadline = time.time() + 90
        ann_id, reduced = stored_profile(db, "G:1003")
        while not (reduced and reduced.get("game_center") == "G:1003") and time.time() < deadline:
            time.sleep(1)
            ann_id, reduced = stored_profile(db, "G:1003")
        if not reduced or reduced.get("game_center") != "G:1003":
            fail("Ann's stored profile does not carry her game-service id: %r" % (reduced,), ann.output())
        # Her device's push address, which the gateway gave it, goes up with her profile: the address
        # at which friends invite her.
        ann.wait_for(r"Register notifications with token", "that Ann's device registered with the gateway", 120)
        with sqlite3.connect(db) as connection:
            address = connection.execute("SELECT token FROM push_devices WHERE device = 'device-ann'").fetchone()
        if not address:
            fail("the gateway keeps no token for Ann's device", ann.output())
        deadline = time.time() + 60
        while address[0] not in (reduced.get("push_notification") or []) and time.time() < deadline:
            time.sleep(1)
            ann_id, reduced = stored_profile(db, "G:1003")
        if reduced.get("push_notification") != [address[0]]:
            fail("Ann's stored profile does not carry her device's push address alone: %r" % (reduced,), ann.output())

        inkwell = start_run(program, services, configure(sample, work, game, push, "inkwell"), work, "inkwell")
        runs.append(inkwell)
        listed = inkwell.wait_for(r'^friends module: "FriendsProvider": 1 of 1 rows with the game: \[([^\]]*) level (\d+)\]$',
                                  "Inkwell's friends list with Ann", 180)
        _, reduced = stored_profile(db, "G:1003")
        print("Ann's stored reduced profile (her push address left out): %s" %
              json.dumps({k: v for k, v in reduced.items() if k != "push_notification"})[:600])
        try:
            active = reduced["Profiles"][0]
            name, level = active["Name"], active["stats"]["level"][1]
        except (KeyError, IndexError, TypeError):
            fail("Ann's stored reduced profile has no player with a name and a level: %r" % (reduced,), inkwell.output())
        if (listed.group(1), int(listed.group(2))) != (name, level):
            fail("Inkwell lists %s at level %s, Ann's stored profile is %s at level %s" %
                 (listed.group(1), listed.group(2), name, level), inkwell.output())
        if not re.search(r"^friends module: Game Center list loaded: 1 friends taken, ", inkwell.output(), re.M):
            fail("Inkwell's friends module did not take the service's friend", inkwell.output())
    finally:
        for run in runs:
            run.terminate(20)
        services.terminate()
    for run in runs:
        print(run.output())
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: Inkwell lists %s at level %s from the stored profile %s" % (listed.group(1), listed.group(2), ann_id))


if __name__ == "__main__":
    main()
