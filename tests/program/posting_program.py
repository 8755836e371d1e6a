#!/usr/bin/python3
"""Posting from the results screen in the program: quillbrawler_services on free ports (told the game in
place of the sample "LOCAL" settings' ones) plays the social network (a player at its login page), the URL shortener and the web server of
the players' pictures (a --web-root folder whose "avatars/thumbnails" and "avatars/large" hold the
new player's picture, named after his avatar key); the game runs "posting.states" headless: the
results of a match (score 1250, 5 kills, 2 deaths), a Facebook post started from the results screen
and "TARVOCK_POST_WITH_AVATAR_IMAGE" called three times (thumbnail checked, large picture checked,
post), then the same for a tweet (large picture checked, its address shortened, tweet).
Read back at the services: the post's caption, its message with score, kills and deaths, its picture
addresses ending in the avatar key, the game's links; the tweet's text with the result and the game
link, its picture link the shortener's short link of the large picture, within 140 characters.
Usage: posting_program.py <quillbrawler> <quillbrawler_services>"""
import hashlib
import json
import os
import re
import sqlite3
import struct
import sys
import tempfile
import time
import urllib.parse
import urllib.request

from running_program import RunningProgram, fail
from running_program import start_services as start_free_services

# The sample's first ready-made character ("Scribe", data/qzb/default_profiles.txt), dressed at random
# from what he owns: his body type, then head, body, legs and weapon (no armor), as his avatar key
# takes them. The head is either of the two he owns.
DRESSINGS = (("male", "no_head", "quill_coat_m", "quill_breeches", "reed_rifle"),
             ("male", "ink_hood", "quill_coat_m", "quill_breeches", "reed_rifle"))
STORE = "https://quillbrawler.example/store"
GAME = "https://quillbrawler.example/g"


def avatar_key(names):
    """The digest of the lower-cased names, written word by word from each word's lowest digit."""
    digest = hashlib.md5("".join(n.lower() for n in names).encode()).digest()
    words = struct.unpack("<4I", digest)
    return "".join("".join("0123456789abcdef"[(w >> (4 * n)) & 0xF] for n in range(8)) for w in words)


def base36(number):
    digits = ""
    while number:
        digits = "0123456789abcdefghijklmnopqrstuvwxyz"[number % 36] + digits
        number //= 36
    return digits or "0"


def start_services(program, work):
    """The services on free ports, their state in work/services.db, serving work/web under /web/."""
    services = start_free_services(program, os.path.join(work, "services.db"), ["--web-root", os.path.join(work, "web")])
    services.wait_for(r"^admin-token \S+", "its admin token", 20)
    return services


def admin(services, method, path, body=None):
    token = re.search(r"^admin-token (\S+)", services.output(), re.M).group(1)
    request = urllib.request.Request("http://127.0.0.1:%d/admin/social/%s" % (services.port, path),
                                     data=json.dumps(body).encode() if body is not None else None, method=method,
                                     headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read().decode())


def main():
    program, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_posting_")
    os.makedirs(os.path.join(work, "save"))
    keys = [avatar_key(dressing) for dressing in DRESSINGS]
    for key in keys:
        for folder in ("thumbnails", "large"):
            os.makedirs(os.path.join(work, "web", "avatars", folder), exist_ok=True)
            with open(os.path.join(work, "web", "avatars", folder, key + ".jpg"), "wb") as picture:
                picture.write(b"\xff\xd8\xff\xe0 quill " + folder.encode() + b"\xff\xd9")
    services = start_services(services_program, work)
    try:
        admin(services, "POST", "accounts", {"accounts": [{"id": "1000", "name": "Quill Player"}]})
        admin(services, "POST", "login", {"account": "1000"})
        env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                     QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL",
                                     QOZ_CONNECTION_TYPE="2"))
        run = RunningProgram([program, "-headless", "-frames", "100000", "-GameStates", "posting.states"], env)
        status = run.wait_end("after its posts", 180)
        posts = admin(services, "GET", "posts")
        tweets = admin(services, "GET", "tweets")
    finally:
        services.terminate()
    output = run.output()
    print(output)
    print(json.dumps(posts, indent=1))
    print(json.dumps(tweets, indent=1))
    if status != 0:
        fail("the run ended with status %d" % status, output)
    for state in ("FacebookThumbnail", "FacebookLarge", "FacebookPost", "TweetCheck", "TweetShorten", "Tweet",
                  "Done"):
        if not re.search(r'^quillbrawler: entered state "%s"$' % state, output, re.M | re.I):
            fail("the run never entered state " + state, output)
    for state in ("FacebookDefault", "TweetDefault"):
        if re.search(r'entered state "%s"' % state, output, re.I):
            fail("a picture was not found on the image host: the run entered " + state, output)
    host = "http://127.0.0.1:%d/web/avatars" % services.port
    if len(posts["posts"]) != 1:
        fail("the network holds %d posts, not one" % len(posts["posts"]), output)
    post = posts["posts"][0]["params"]
    picture = post.get("picture", "")
    key = next((k for k in keys if picture == "%s/thumbnails/%s.jpg" % (host, k)), None)
    if not key:
        fail("the post's picture %r is not the player's thumbnail on the image host" % picture, output)
    large = urllib.parse.unquote(post.get("properties", ""))
    expected = {
        "caption": "A brawler of The Quillbrawler",
        "name": "My last brawl in The Quillbrawler",
        "description": "Score: 1250  Kills: 5  Deaths: 2 Quills, ink and brawls: come and fight.",
        "link": STORE,
        "actions": "[{name:'The Quillbrawler',link:'%s'}]" % GAME,
    }
    for field, value in expected.items():
        if post.get(field) != value:
            fail("the post's %s is %r, not %r" % (field, post.get(field), value), output)
    if large != "[{text:'Full size',href:'%s/large/%s.jpg'}]" % (host, key):
        fail("the post's large picture is %r" % large, output)
    if len(tweets["tweets"]) != 1:
        fail("the network holds %d tweets, not one" % len(tweets["tweets"]), output)
    text = tweets["tweets"][0]["text"]
    long_url = "%s/large/%s.jpg" % (host, key)
    row = sqlite3.connect(os.path.join(work, "services.db")).execute(
        "SELECT id FROM short_links WHERE long_url = ?", (long_url,)).fetchone()
    if not row:
        fail("the shortener holds no link of " + long_url, output)
    short = "http://127.0.0.1:%d/shortener/q%s" % (services.port, base36(row[0]))
    wanted = "My last brawl in The Quillbrawler: Score: 1250 Kills: 5 Deaths: 2 %s " % GAME
    if not text.startswith(wanted) or not text.endswith(short) or len(text) > 140:
        fail("the tweet %r is not the result, the game link and the short link %s within 140 characters"
             % (text, short), output)
    print("PASS")


if __name__ == "__main__":
    main()
