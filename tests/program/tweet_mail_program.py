#!/usr/bin/python3
"""The Twitter and mail publishers in the program: quillbrawler_services on free ports (told the
game in place of the sample's) plays the social network; the game runs "tweet_mail.states" headless. Run 1: the tweet window loads
the network's tweet page (the program's web view follows its redirect to the "complete" page, which
ends the request and closes the window), the network stores the tweet with its text whole, the request ends "TwitterPublish_Ok"; then the mail goes
to the opener program QOZ_URL_OPENER names (a recorder here), which receives the exact "mailto:"
address, each text escaped as one value. Run 2: the page's player closes the window: "qoz:close",
"TwitterPublish_Ko", nothing stored. (The queue takes the completions for itself and says them.)
Usage: tweet_mail_program.py <quillbrawler> <quillbrawler_services>"""
import os
import re
import sqlite3
import stat
import sys
import tempfile

from facebook_program import admin, start_services
from running_program import RunningProgram, fail

TWEET = "Ink & glory #1: 2+2=4 in The Quillbrawler"
MAILTO = "mailto:?subject=Brawl%20%26%20Ink&body=Come%20brawl%26body%3Dnone%3A%20A%2BB%20%231"


def run_game(program, services, work, opener):
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                 QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL",
                                 QOZ_URL_OPENER=opener))
    run = RunningProgram([program, "-headless", "-frames", "100000", "-GameStates", "tweet_mail.states"], env)
    status = run.wait_end("after its tweet and mail", 120)
    output = run.output()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status, output)
    return output


def tweets(work):
    return sqlite3.connect(os.path.join(work, "services.db")).execute(
        "SELECT account, text, source FROM social_tweets ORDER BY seq").fetchall()


def main():
    program, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_tweet_mail_")
    os.makedirs(os.path.join(work, "save"))
    opened = os.path.join(work, "opened.txt")
    opener = os.path.join(work, "opener.sh")
    with open(opener, "w") as script:
        script.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % opened)
    os.chmod(opener, os.stat(opener).st_mode | stat.S_IXUSR)
    services = start_services(services_program, work)
    try:
        admin(services, "accounts", {"accounts": [{"id": "1000", "name": "Quill Player"}]})
        admin(services, "login", {"account": "1000"})
        output = run_game(program, services, work, opener)
        for pattern in (r"^tweet window: \(30, 30, \d+, \d+\) with rounded corners$",
                        r"^social queue: the Twitter request ended: TwitterPublish_Ok$",
                        r"^mail: handed to the mail program",
                        r"^social queue: the mail request ended: MailPublish_Ok$",
                        r'^quillbrawler: entered state "Done"$'):
            if not re.search(pattern, output, re.M | re.I):
                fail("run 1 did not print a line matching " + pattern, output)
        stored = tweets(work)
        if stored != [("1000", TWEET, "webclient")]:
            fail("the network stored %r, not the tweet whole" % stored, output)
        with open(opened) as record:
            addresses = record.read().splitlines()
        if addresses != [MAILTO]:
            fail("the opener was handed %r, not %r" % (addresses, MAILTO), output)

        admin(services, "tweeting", {"outcome": "close"})
        output = run_game(program, services, work, opener)
        if not re.search(r"^social queue: the Twitter request ended: TwitterPublish_Ko$", output, re.M | re.I):
            fail("run 2's closed window did not end the request with TwitterPublish_Ko", output)
        if len(tweets(work)) != 1:
            fail("a closed window stored a tweet", output)
    finally:
        services.terminate()
    print("PASS")


if __name__ == "__main__":
    main()
