#!/usr/bin/python3
"""The community manager's backup across restarts of the program, with no community reachable (no Game
Center session, no GlenwickLite back end): the first run loads the sample's achievements and
leaderboards and writes every achievement's progress (all at 0) into save/CommMgrBackUp.dat (its
configuration the sample's, Game Center on a port that refuses, so the sample's own port may be in use). The
backup is then given the progress of two achievements and the pending reports of a Game Center
player; the second run takes the progress back (the linked reconciliation applies it, and
ink_master's 40 % reported for its linked ink_apprentice waits with the progress, Game Center away), keeps the
player's reports (larger value of a repeated report) and the two services the player switched off
(metrics, Twitter), and writes them again; the third run reads what the second one wrote and says the
same: a switch set before a restart is still set after two. Usage: community_backup_program.py <quillbrawler> <quillbrawler_pack> <GameApp.cfg>"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from game_center_port import write_refusing_config
from running_program import RunningProgram, fail

BACKUP = "save/CommMgrBackUp.dat"
# The player switched the metrics and Twitter off in an earlier run; every other service stays on.
SWITCHED_OFF = ("CanMetrics", "CanTwitter")
USABILITY = " ".join(".%s %d" % (key, 0 if key in SWITCHED_OFF else 1) for key in (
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


def run(program, work, what):
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save"), QOZ_CACHE_DIR=os.path.join(work, "cache"))
    game = RunningProgram([program, "-headless", "-frames", "90", "-cfg", os.path.join(work, "refused.cfg")], env)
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
    program, packer, sample = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="qb_commbackup_")
    held = write_refusing_config(sample, os.path.join(work, "refused.cfg"))
    try:
        os.makedirs(os.path.join(work, "save"))
        os.makedirs(os.path.join(work, "cache"))
        first = run(program, work, "the first run")
        expect(first, [
            "community manager: Community.bin: 18 of 18 services set up; communities: Game Center GlenwickLite; "
            "3 achievements, 6 leaderboards",
            "community manager: set up; login states: Game Center 3, GlenwickLite 3",
            "community manager: %s keeps the progress of 3 achievements" % BACKUP,
            "community manager: %s keeps the services switched off: none" % BACKUP,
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
            "community manager: %s keeps the progress of 3 achievements: first_blood 100%%, ink_master 40%%, "
            "ink_apprentice 40%%" % BACKUP,
            "community manager: %s keeps for Game Center player G:1001: achievement ink_master 60%% score score 1250" % BACKUP,
            "community manager: %s keeps the services switched off: %s" % (BACKUP, " ".join(SWITCHED_OFF)),
        ]
        expect(run(program, work, "the second run"), kept, "the second run")
        expect(run(program, work, "the third run"), kept, "the third run")
        print("PASS")
    finally:
        held.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
