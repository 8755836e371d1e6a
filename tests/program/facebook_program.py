#!/usr/bin/python3
"""The Facebook publisher in the program: quillbrawler_services on free ports (told the game in
place of the sample's) plays the social network with a player at its login page and three friends;
the game runs "facebook.states" headless: the player connects, his id arrives, then his friends, and
the run ends in state "Done".
Read back: the program's lines (three friends, no friend's name or id, no secret) and the session the
network holds for the player in its database.
Usage: facebook_program.py <quillbrawler> <quillbrawler_services>"""
import json
import os
import re
import sqlite3
import sys
import tempfile
import urllib.request

from running_program import RunningProgram, fail
from running_program import start_services as start_free_services


def start_services(program, work):
    """The services on free ports, their state in work/services.db."""
    services = start_free_services(program, os.path.join(work, "services.db"))
    services.wait_for(r"^admin-token \S+", "its admin token", 20)
    return services


def admin(services, path, body):
    token = re.search(r"^admin-token (\S+)", services.output(), re.M).group(1)
    request = urllib.request.Request("http://127.0.0.1:%d/admin/social/%s" % (services.port, path),
                                     data=json.dumps(body).encode(), method="POST",
                                     headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=10) as answer:
        if b'"ok"' not in answer.read():
            fail("the social network refused " + path, services.output())


def main():
    program, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_facebook_")
    os.makedirs(os.path.join(work, "save"))
    services = start_services(services_program, work)
    try:
        admin(services, "accounts", {"accounts": [
            {"id": "1000", "name": "Quill Player"},
            {"id": "1001", "name": "Ada Friendly", "presence": "active"},
            {"id": "1002", "name": "Brann Friendly", "presence": "idle"},
            {"id": "1003", "name": "Cato Friendly"}]})
        admin(services, "friends", {"pairs": [["1000", "1001"], ["1000", "1002"], ["1000", "1003"]]})
        admin(services, "login", {"account": "1000"})
        env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                     QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL"))
        run = RunningProgram([program, "-headless", "-frames", "100000", "-GameStates", "facebook.states"], env)
        status = run.wait_end("after its Facebook flow", 90)
    finally:
        services.terminate()
    output = run.output()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status, output)
    for pattern in (r"^\[Social/SDK/addFriendsFrom\] 3 friends$",
                    r"^friends module: started with the community manager; ",
                    r"^friends module: Facebook list loaded: 3 friends taken, 3 friends in all, 0 listed with the game$",
                    r'^quillbrawler: entered state "UserId"$',
                    r'^quillbrawler: entered state "Friends"$', r'^quillbrawler: entered state "Done"$'):
        if not re.search(pattern, output, re.M | re.I):
            fail("the run did not print a line matching " + pattern, output)
    if re.search(r'entered state "FbError"', output, re.I):
        fail("a step ended otherwise than expected", output)
    for private in ("Ada Friendly", "1001"):
        if private in output:
            fail("the run printed a friend's name or id: " + private, output)
    sessions = sqlite3.connect(os.path.join(work, "services.db")).execute(
        "SELECT account, permissions FROM social_tokens").fetchall()
    if not any(row[0] == "1000" for row in sessions):
        fail("the network holds no session of the player: %r" % sessions, output)
    with open(os.path.join(work, "save", "SocialSession.txt")) as cache:
        if cache.readline().strip() != "1480213":
            fail("the token cache is not the sample application's", output)
    print("PASS")


if __name__ == "__main__":
    main()
