#!/usr/bin/python3
"""The community manager's backup across restarts of the program, with no community reachable (no Game
Center session, no GlenwickLite back end): the first run loads the sample's achievements and
leaderboards and writes every achievement's progress (all at 0) into save/CommMgrBackUp.dat. The
backup is then given the progress of two achievements and the pending reports of a Game Center
player; the second run takes the progress back (the linked reconciliation applies it), keeps the
player's reports (larger value of a repeated report) and writes both again; the third run reads what
the second one wrote and says the same. Usage: community_backup_program.py <quillbrawler> <quillbrawler_pack>"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

from running_program import RunningProgram, fail

BACKUP = "save/CommMgrBackUp.dat"
USABILITY = " ".join("." + key + " 1" for key in (
    "CanLogin", "CanChangeNickLogin", "CanAchievements", "CanLeaderboards", "CanMetrics", "CanFacebook", "CanMail",
    "CanTwitter", "CanHTTPGet", "CanFriends", "CanExpandURL", "CanShortURL", "CanTapjoy", "CanPlayheaven"))
SEEDED = """{ .FileVersion 0.1
  .Communities [ { .CommunityName GameCenter .Players [
    { .PlayerID "G:1001"
      .AchievementsQueue [ { .AchievementName ink_master .AchievementProgress 60 } { .AchievementName ink_master .AchievementProgress 30 } ]
      .LeaderboardsQueue [ { .LeaderboardName score .LeaderboardScore 1250 } ] } ] } ]
  .OfflineAchievements [ { .AchievementName first_blood .AchievementProgress 100 }
                         { .AchievementName ink_master .AchievementProgress 40 }
                         { .AchievementName ink_apprentice .AchievementProgress 0 } ]
  .Usability { %s } }
""" % USABILITY


def unreachable_config(work, port):
    """The sample configuration with its Game Center at a port this test holds without listening: the
    sample's port may be held on this machine by another program that answers late or never, and the
    login would then still be waiting when the run ends."""
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "GameApp.cfg")
    with open(sample, encoding="utf-8") as source:
        text, count = re.subn(r"(\.GameCenter \{[^}]*\.Port )\d+", r"\g<1>%d" % port, source.read())
    if count != 1:
        fail("the sample configuration has no \"GameCenter\" port")
    config = os.path.join(work, "GameApp.cfg")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text)
    return config


def run(program, work, what):
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save"), QOZ_CACHE_DIR=os.path.join(work, "cache"))
    game = RunningProgram([program, "-headless", "-frames", "90", "-cfg", os.path.join(work, "GameApp.cfg")], env)
    status = game.wait_end(what, 120)
    output = game.output()
    print(output)
    if status != 0:
        fail("%s ended with status %d" % (what, status), output)
    return output


def expect(output, lines, what):
    for line in lines:
        if not re.search("^" + re.escape(line) + "$", output, re.M):
            fail("%s did not print: %s" % (what, line), output)


def main():
    program, packer = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_commbackup_")
    refused = socket.socket()
    refused.bind(("127.0.0.1", 0))
    try:
        unreachable_config(work, refused.getsockname()[1])
        os.makedirs(os.path.join(work, "save"))
        os.makedirs(os.path.join(work, "cache"))
        first = run(program, work, "the first run")
        expect(first, [
            "community manager: Community.bin: 18 of 18 services set up; communities: Game Center GlenwickLite; "
            "3 achievements, 4 leaderboards",
            "community manager: set up; login states: Game Center 3, GlenwickLite 3",
            "community manager: %s keeps the progress of 3 achievements" % BACKUP,
        ], "the first run")
        if "keeps for" in first:
            fail("the first run kept reports nobody made", first)
        if not os.path.getsize(os.path.join(work, BACKUP)):
            fail("the first run wrote no backup")

        # The backup as a later run would find it after progress made offline and reports left unsent.
        source, packed = os.path.join(work, "seed"), os.path.join(work, "packed")
        os.makedirs(source)
        os.makedirs(packed)
        with open(os.path.join(source, "CommMgrBackUp.dat"), "w", encoding="utf-8") as out:
            out.write(SEEDED)
        result = subprocess.run([packer, source, packed, "sgx", "CommMgrBackUp.dat", "seed"], capture_output=True, text=True)
        if result.returncode != 0:
            fail("quillbrawler_pack failed", result.stdout + result.stderr)
        shutil.copy(os.path.join(packed, "CommMgrBackUp.dat"), os.path.join(work, BACKUP))

        kept = [
            "community manager: %s keeps the progress of 3 achievements: first_blood 100%%, ink_master 40%%" % BACKUP,
            "community manager: %s keeps for Game Center player G:1001: achievement ink_master 60%% score score 1250" % BACKUP,
        ]
        expect(run(program, work, "the second run"), kept, "the second run")
        expect(run(program, work, "the third run"), kept, "the third run")
        print("PASS")
    finally:
        refused.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
