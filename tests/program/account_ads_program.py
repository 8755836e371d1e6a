#!/usr/bin/python3
"""The account rewards, the ad placements, the leaderboards check and the free-gold pages in the
program: quillbrawler_services, on free ports of its own that the game is told, serves the free-gold
pages from its --web-root folder; the game runs headless on one save folder.
Run 1 ("account_ads.states"): the Facebook reward (5 Premium) and the first-login reward for the
token "GAME_CENTER" (10 Premium), each asked for twice, are paid once; the six ad placements each end
in "Playhaven_Dismissed" (the states go on from one to the next); the leaderboards check branches; the
help page of the URL table opens in the player's language and is fetched from the services.
Run 2, the same: the rewards' guards were kept in the save, nothing is paid.
Runs 3 to 5 ("free_gold.states"): the feedback form is fetched from the services and looked at twice:
with its submit control nothing is paid; the thank-you page pays 5 Premium once; a later run nothing.
Read back: the program's lines and the services' log of the pages it served.
Usage: account_ads_program.py <quillbrawler> <quillbrawler_services>"""
import os
import re
import sys
import tempfile

from running_program import RunningProgram, fail
from url_services_program import start_services  # the services on free ports serving work/web under /web/

PLACEMENTS = ["new_game", "update_now", "single_player", "multi_player", "enter_shop", "enter_single_lobby"]
FORM = '<html><body><form method="post"><textarea name="text"></textarea><input type="submit" value="Send"></form></body></html>'
THANKS = "<html><body><p>Thank you for your feedback!</p></body></html>"


def run_game(program, work, services, states, run):
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                 QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL"))
    game = RunningProgram([program, "-headless", "-frames", "100000", "-GameStates", states], env)
    status = game.wait_end("after its flow (run %d)" % run, 180)
    output = game.output()
    print("---- run %d (%s) ----" % (run, states))
    print(output)
    if status != 0:
        fail("run %d ended with status %d" % (run, status), output)
    if not re.search(r'^quillbrawler: entered state "Done"$', output, re.M | re.I):
        fail("run %d did not reach its end" % run, output)
    return output


def count(pattern, output):
    return len(re.findall(pattern, output, re.M | re.I))


def expect(condition, what, output):
    if not condition:
        fail(what, output)


def main():
    program, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_account_ads_")
    for folder in ("save", "cache", "web"):
        os.makedirs(os.path.join(work, folder))
    web = os.path.join(work, "web")
    with open(os.path.join(web, "free_gold_en.html"), "w") as page:
        page.write("<html><body><p>Free gold: how to earn it</p></body></html>")
    with open(os.path.join(web, "feedback.html"), "w") as page:
        page.write(FORM)
    services = start_services(services_program, work)
    pages = r"http://127\.0\.0\.1:%d/web/" % services.port
    try:
        output = run_game(program, work, services, "account_ads.states", 1)
        expect(count(r"^account reward: 5 Premium coins paid once \(Facebook_Added_Coins\)$", output) == 1,
               "run 1 did not pay the Facebook reward exactly once", output)
        # Stat names ignore case: the token's name is the interned one.
        expect(count(r"^account reward: 10 Premium coins paid once \(GAME_CENTER_Added_Coins\)$", output) == 1,
               "run 1 did not pay the token login reward exactly once", output)
        expect(count(r"^account reward:", output) == 2, "run 1 paid more rewards than two", output)
        # Each placement ended in "Playhaven_Dismissed": the states went on to the next one.
        at = 0
        for placement, state in zip(PLACEMENTS, ["AdUpdateNow", "AdSinglePlayer", "AdMultiPlayer", "AdShop",
                                                 "AdSingleLobby", "CheckLeaderboards"]):
            shown = re.compile(r'^ad placement "%s": ' % placement, re.M | re.I).search(output, at)
            expect(shown is not None, "run 1 did not show the placement %s" % placement, output)
            entered = re.compile(r'^quillbrawler: entered state "%s"$' % state, re.M | re.I).search(output,
                                                                                                 shown.end())
            expect(entered is not None, "the placement %s did not end in Playhaven_Dismissed" % placement, output)
            at = entered.end()
        expect(re.search(r'^quillbrawler: entered state "(Leaderboards|LeaderboardsPopUp)"$', output, re.M | re.I),
               "the leaderboards check raised neither of its results", output)
        expect(re.search(r"^in-game browser: " + pages + r"free_gold_en\.html in ", output, re.M),
               "the help page was not opened in the player's language", output)
        expect(re.search(r"^web view: " + pages + r"free_gold_en\.html loaded$", output, re.M),
               "the help page was not fetched from the services", output)

        output = run_game(program, work, services, "account_ads.states", 2)
        expect(count(r"^account reward:", output) == 0, "run 2 paid a reward again", output)

        output = run_game(program, work, services, "free_gold.states", 3)
        expect(re.search(r"^web view: " + pages + r"feedback\.html loaded$", output, re.M),
               "run 3 did not fetch the feedback form", output)
        expect(count(r"^free gold: the feedback was sent", output) == 0,
               "run 3 paid for a form still to be sent", output)

        with open(os.path.join(web, "feedback.html"), "w") as page:
            page.write(THANKS)
        output = run_game(program, work, services, "free_gold.states", 4)
        expect(count(r"^free gold: the feedback was sent: 5 Premium coins paid once for version \S+$", output) == 1,
               "run 4 did not pay the feedback reward exactly once", output)

        output = run_game(program, work, services, "free_gold.states", 5)
        expect(re.search(r"^web view: " + pages + r"feedback\.html loaded$", output, re.M),
               "run 5 did not fetch the page", output)
        expect(count(r"^free gold: the feedback was sent", output) == 0, "run 5 paid the feedback reward again",
               output)
    finally:
        services.terminate()
    print("PASS")


if __name__ == "__main__":
    main()
