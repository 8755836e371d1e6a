#!/usr/bin/python3
"""The community module in the program: quillbrawler_services plays the platform game service (its
player "G:1001" with a friend), the game runs "community.states" headless with the sample
configuration pointed at that service, logs in to community 0 ("GCenter"), is refused a second login
while the first runs ("INVALID_PROCESS"), fetches the friends, reports an achievement's progress and a
score, fetches the leaderboard and the progress, prints the three providers' tables and ends with
status 0. Usage: community_program.py <quillbrawler> <quillbrawler_services> <GameApp.cfg>"""
import json
import os
import re
import sys
import tempfile
import time
import urllib.request

from running_program import RunningProgram, fail


def admin(port, token, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=json.dumps(body).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read().decode()


def main():
    program, services_program, sample = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="qb_community_")
    services = RunningProgram([services_program, "--db", os.path.join(work, "services.db"), "--port", "0",
                               "--game-port", "0"], dict(os.environ))
    http = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
    game = int(services.wait_for(r"^services game 127\.0\.0\.1:(\d+)", "its game service port", 20).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    for player in ({"id": "G:1001", "alias": "Inkwell", "secret": "s3cret"},
                   {"id": "G:1003", "alias": "Ann", "secret": "x"}):
        admin(http, token, "/admin/gamecenter/players", player)
    admin(http, token, "/admin/gamecenter/friends", {"id": "G:1001", "friends": ["G:1003"]})

    text = open(sample, encoding="utf-8").read()
    text, count = re.subn(r"(\.GameCenter \{[^}]*\.Port )\d+", r"\g<1>%d" % game, text)
    if count != 1:
        services.terminate()
        fail("the sample configuration has no \"GameCenter\" port")
    config = os.path.join(work, "GameApp.cfg")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text)
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/")
    run = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", config, "-GameStates", "community.states"],
                         env)
    status = run.wait_end("after its community flow", 90)
    services.terminate()
    output = run.output()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status, output)
    expected = [
        r'^quillbrawler: community notification "INVALID_PROCESS" \(Error, Invalid_Process\)$',
        r"^quillbrawler: community DoComLogin_Ok$",
        r"^quillbrawler: FriendsProvider: 2 rows, 2 columns$",
        r"^quillbrawler: FriendsProvider: Friend \| ExtraInfo$",
        r"^quillbrawler: FriendsProvider: Ann \| .*G:1003",
        r"^quillbrawler: community DoComReportAchievementProgress_Ok$",
        r"^quillbrawler: community DoComReportScore_Ok$",
        r"^quillbrawler: LeaderboardProvider: Rank \| Nick \| ExtraInfo \| ",
        r"^quillbrawler: LeaderboardProvider: 1 \| Inkwell \| .* \| 1250$",
        r"^quillbrawler: AchievementsProvider: 2 rows, 3 columns$",
        r"^quillbrawler: AchievementsProvider: Achievement \| Completed \| Date$",
        r"^quillbrawler: AchievementsProvider: quill\.first_blood \| 50% \| \d+/\d+$",
        r'^quillbrawler: entered state "Done"$',
    ]
    for pattern in expected:
        # The flow keeps action names without regard to case, and prints them as it first met them.
        if not re.search(pattern, output, re.M | re.I):
            fail("the run did not print a line matching " + pattern, output)
    if "s3cret" in output:
        fail("the run printed the player's secret", output)
    print("PASS")


if __name__ == "__main__":
    main()
