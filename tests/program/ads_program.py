#!/usr/bin/python3
"""The interstitial ads and the offer wall in the program: quillbrawler_services on free ports of its
own, which the game is told in place of the sample's "LOCAL" port, serves an interstitial for
"menu_Default" that the player closes after 300 ms, and the offer wall (its view up for 3 s) knows
the player from the first run on. The game runs "ads.states" headless on one save folder five times: the first four launches skip the interstitial, the fifth
caches, shows and dismisses it; 25 tap points credited after the first run become 25 Premium coins
in the second, once; after a restart of the services the balance is 0 and the later runs credit
nothing.
Then both stay up a minute unless closed: a sixth run's frames show the ad's full-screen layout over
the game (data/gui/ui/ad_fullscreen.ui: its orange panel), and a seventh closes the interstitial and
the offer wall with a touch on the layout's close button, long before their minute.
Read back: the program's lines, its frames, the services' events and balance (over /admin/ and in
their database).
Usage: ads_program.py <quillbrawler> <quillbrawler_services>"""
import json
import os
import re
import sqlite3
import struct
import sys
import tempfile
import time
import urllib.request

from running_program import RunningProgram, fail

# The services' HTTP port of the current start: free ports of its own each time, which the game is told
# (QOZ_SERVICES_PORT) in place of the sample's.
PORT = 0


def start_services(program, work):
    """The services on free ports, their state in work/services.db; the program and its admin token."""
    global PORT
    services = RunningProgram([program, "--db", os.path.join(work, "services.db"), "--port", "0",
                               "--game-port", "0", "--directory-port", "0", "--ntp-port", "0"], dict(os.environ))
    PORT = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 40).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    return services, token


def admin(token, method, path, body=None):
    request = urllib.request.Request("http://127.0.0.1:%d/admin%s" % (PORT, path), method=method,
                                     data=json.dumps(body).encode() if body is not None else None,
                                     headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=20) as answer:
        return json.loads(answer.read().decode())


def run_game(program, work, launch, extra=(), check_flow=True):
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL",
               QOZ_SERVICES_PORT=str(PORT))
    run = RunningProgram([program, "-headless", "-frames", "100000", "-GameStates", "ads.states"] + list(extra), env)
    status = run.wait_end("after its ads flow (launch %d)" % launch, 120)
    output = run.output()
    print("---- launch %d ----" % launch)
    print(output)
    if status != 0:
        fail("launch %d ended with status %d" % (launch, status), output)
    if not check_flow:
        return output
    for pattern in (r'^quillbrawler: entered state "Done"$', r"^offer wall: offer wall did appear$",
                    r"^offer wall: offer wall did disappear$"):
        if not re.search(pattern, output, re.M | re.I):
            fail("launch %d printed no line matching %s" % (launch, pattern), output)
    if re.search(r'entered state "AdError"', output):
        fail("launch %d could not fetch its interstitial" % launch, output)
    for secret in ("LocalSampleSecret001", "3f6a9c2e5b8d1f4a7c0e3b6d9f2a5c8e1b4d7f0a"):
        if secret in output:
            fail("launch %d printed a key of the services" % launch, output)
    return output


# The layout's panel (ad_fullscreen.ui), in the 480 by 320 reference view, and its colour.
PANEL = (60, 80, 420, 120)
PANEL_COLOUR = (230, 120, 20)
# The close button's middle, in the reference view.
CLOSE = (456, 24)


def panel_share(path):
    """The share of the panel's rectangle (left of its text) drawn in the panel's colour."""
    data = open(path, "rb").read()
    if len(data) < 18 or data[2] != 2 or data[16] not in (24, 32):
        fail("the program's frame is not an uncompressed true-colour TGA")
    width, height = struct.unpack("<HH", data[12:16])
    size, start, top_first = data[16] // 8, 18 + data[0], bool(data[17] & 0x20)
    hits = total = 0
    for y in range(PANEL[1] * height // 320, PANEL[3] * height // 320):
        row = y if top_first else height - 1 - y
        for x in range(PANEL[0] * width // 480, PANEL[2] * width // 480, 4):
            b, g, r = data[start + (row * width + x) * size:start + (row * width + x) * size + 3]
            total += 1
            hits += all(abs(c - e) <= 24 for c, e in zip((r, g, b), PANEL_COLOUR))
    return hits / max(total, 1), width, height


def main():
    program, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_ads_")
    os.makedirs(os.path.join(work, "save"))
    services, token = start_services(services_program, work)
    outputs = []
    try:
        admin(token, "POST", "/ads/script", {"location": "menu_Default", "outcome": "serve", "show_ms": 300})
        admin(token, "POST", "/offerwall/script", {"show_ms": 3000})
        # The first run connects the offer wall, which knows the player from then on (by the device's
        # id); a completed offer then credits that player 25 points, which the second run turns into
        # 25 Premium coins.
        outputs.append(run_game(program, work, 1))
        users = admin(token, "GET", "/offerwall/users")["users"]
        if len(users) != 1:
            fail("the offer wall knows the players %r after the first run" % users, outputs[0])
        user = users[0]
        admin(token, "POST", "/offerwall/credit", {"user": user, "points": 25})
        outputs.append(run_game(program, work, 2))
        if not re.search(r"^offer wall: 25 tap points credited as Premium coins \(Premium balance \d+\)$",
                         outputs[1], re.M):
            fail("the second run credited no 25 Premium coins", outputs[1])
        if admin(token, "GET", "/offerwall/points?user=" + user)["points"] != 0:
            fail("the service still holds tap points after the spend", outputs[1])
    finally:
        services.terminate()
    # The balance lives in the services' database: after a restart it is still 0.
    services, token = start_services(services_program, work)
    try:
        for launch in range(3, 6):
            outputs.append(run_game(program, work, launch))
        events = admin(token, "GET", "/ads/events")["events"]
        # The ad's own layout, over the game while it is up; closed by its button.
        admin(token, "POST", "/ads/script", {"location": "menu_Default", "outcome": "serve", "show_ms": 60000})
        admin(token, "POST", "/offerwall/script", {"show_ms": 60000})
        frame = os.path.join(work, "ad.tga")
        ticks = list(range(30, 30 * 31, 30))
        sixth = run_game(program, work, 6, ["-FrameDump", "Interstitial,%s,%s" % (":".join(map(str, ticks)), frame)],
                         check_flow=False)
        shares = [panel_share(frame.replace(".tga", "-%d.tga" % t)) for t in ticks]
        best, width, height = max(shares)
        if best < 0.9:
            fail("no frame of the interstitial shows the ad's layout (best share %.2f)" % best, sixth)
        touch = "t%d:%d" % (CLOSE[0] * width // 480, CLOSE[1] * height // 320)
        keys = ";".join("%s,%d,%s" % (state, t, touch) for state in ("Interstitial", "OfferWall") for t in ticks[:8])
        started = time.time()
        seventh = run_game(program, work, 7, ["-ScriptKey", keys])
        if time.time() - started > 50:
            fail("the seventh run took its ads' whole minute: the close button did not close them", seventh)
        closed = re.findall(r"^ad view: closed by the player$", seventh, re.M)
        if len(closed) != 2 or not re.search(r'^quillbrawler: entered state "Connect"$', seventh, re.M | re.I):
            fail("the close button did not close the interstitial and the offer wall", seventh)
    finally:
        services.terminate()
    for launch, output in enumerate(outputs, 1):
        skipped = re.search(r'^ad network: interstitial "menu_Default" shown$', output, re.M) is None
        if launch < 5 and not skipped:
            fail("launch %d showed an interstitial before the fifth launch" % launch, output)
        if launch != 2 and "credited as Premium coins" in output:
            fail("launch %d credited the tap points again" % launch, output)
    fifth = outputs[4]
    for pattern in (r'^ad network: interstitial fetched for "menu_Default"$',
                    r'^ad network: interstitial "menu_Default" shown$', r'^quillbrawler: entered state "Connect"$'):
        if not re.search(pattern, fifth, re.M | re.I):
            fail("the fifth launch printed no line matching " + pattern, fifth)
    if {"kind": "show", "location": "menu_Default"} not in events:
        fail("the ad network saw no show of menu_Default: %r" % events, fifth)
    balance = sqlite3.connect(os.path.join(work, "services.db")).execute(
        "SELECT points FROM offerwall_points").fetchall()
    if balance != [(0,)]:
        fail("the services' database holds the balance %r" % balance, fifth)
    print("PASS")


if __name__ == "__main__":
    main()
