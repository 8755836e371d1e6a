#!/usr/bin/python3
"""The player's Game Center friends in the program: quillbrawler_services plays the platform game
service (the player "G:1001" with two friends, each with a photo), the game runs "friends.states"
headless with the sample configuration pointed at that service. The community manager logs the
player in by itself (the Game Center bridge authenticates the local player, the login sequence logs
Game Center in), the friends request fills the friends catalogue, the bridge downloads both photos
into the photo cache (scaled to the sample's 48 x 48), and the friends layout shows the two friends
with their photos. The frame the
program writes is compared with the golden frame (tests/data/game/friends_golden.png; at most one
pixel in 200 off by more than 8), and each photo's colours are looked for where the layout puts it.
QOZ_UPDATE_GOLDEN=1 writes the golden frame from the run instead.
Usage: friends_program.py <quillbrawler> <quillbrawler_services> <GameApp.cfg> <golden.png>"""
import base64
import json
import os
import re
import struct
import sys
import tempfile
import urllib.request

from png_support import read_png, write_png
from running_program import RunningProgram, fail


def admin(port, token, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=json.dumps(body).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read().decode()


def photo(paint):
    """A 16 x 16 photo, each pixel (r, g, b) from paint(x, y)."""
    return write_png(16, 16, bytes(c for y in range(16) for x in range(16) for c in paint(x, y) + (255,)))


RED, WHITE = (220, 30, 40), (255, 255, 255)
BLUE, YELLOW = (30, 70, 220), (250, 210, 20)


def read_tga(path):
    data = open(path, "rb").read()
    if len(data) < 18 or data[2] != 2 or data[16] not in (24, 32):
        fail("the program's frame is not an uncompressed true-colour TGA")
    width, height = struct.unpack("<HH", data[12:16])
    size, start, top_first = data[16] // 8, 18 + data[0], bool(data[17] & 0x20)
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = y if top_first else height - 1 - y
        for x in range(width):
            p = start + (row * width + x) * size
            q = (y * width + x) * 3
            rgb[q], rgb[q + 1], rgb[q + 2] = data[p + 2], data[p + 1], data[p]
    return width, height, bytes(rgb)


def near(pixel, colour, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def main():
    program, services_program, sample, golden = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="qb_friends_")
    services = RunningProgram([services_program, "--db", os.path.join(work, "services.db"), "--port", "0",
                               "--game-port", "0"], dict(os.environ))
    http = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
    game = int(services.wait_for(r"^services game 127\.0\.0\.1:(\d+)", "its game service port", 20).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    for player in ({"id": "G:1001", "alias": "Inkwell", "secret": "s3cret"},
                   {"id": "G:1003", "alias": "Ann", "secret": "x"},
                   {"id": "G:1004", "alias": "Bo", "secret": "y"}):
        admin(http, token, "/admin/gamecenter/players", player)
    admin(http, token, "/admin/gamecenter/friends", {"id": "G:1001", "friends": ["G:1003", "G:1004"]})
    photos = {"G:1003": photo(lambda x, y: WHITE if x in (7, 8) or y in (7, 8) else RED),
              "G:1004": photo(lambda x, y: YELLOW if (x + y) % 8 < 2 else BLUE)}
    for player, png in photos.items():
        admin(http, token, "/admin/gamecenter/photos", {"id": player, "png": base64.b64encode(png).decode()})

    text = open(sample, encoding="utf-8").read()
    text, count = re.subn(r"(\.GameCenter \{[^}]*\.Port )\d+", r"\g<1>%d" % game, text)
    if count != 1:
        services.terminate()
        fail("the sample configuration has no \"GameCenter\" port")
    config = os.path.join(work, "GameApp.cfg")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text)
    frame = os.path.join(work, "friends.tga")
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/", QOZ_CACHE_DIR=os.path.join(work, "cache") + "/")
    run = RunningProgram([program, "-headless", "-frames", "3000", "-cfg", config, "-GameStates", "friends.states",
                          "-FrameDump", "Friends,240," + frame], env)
    status = run.wait_end("after its friends' frame", 150)
    services.terminate()
    output = run.output()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status, output)
    for pattern in (r"^Game Center: the local player G:1001 is authenticated$", r'^quillbrawler: entered state "Friends"$'):
        if not re.search(pattern, output, re.M):
            fail("the run did not print a line matching " + pattern, output)
    if "s3cret" in output:
        fail("the run printed the player's secret", output)
    cached = os.listdir(os.path.join(work, "cache"))
    photo_files = [name for name in cached if re.fullmatch(r"[0-9a-f]{64}", name)]
    if len(photo_files) != 2:
        fail("the photo cache holds %s, not the two friends' photos" % sorted(cached), output)
    for name in photo_files:
        size = struct.unpack(">II", open(os.path.join(work, "cache", name), "rb").read()[16:24])
        if size != (48, 48):
            fail("a cached photo is %d x %d, not the sample's 48 x 48" % size, output)

    width, height, rgb = read_tga(frame)
    # Where the layout (480 x 320) puts each friend's photo: the list at (120, 60), items 60 high,
    # the photo at (6, 6) of its item, 48 a side; a spot clear of the cross and the stripes' edges.
    sx, sy = width / 480.0, height / 320.0

    def share(x0, y0, colour):
        """The share of the photo's 48 x 48 square at (x0, y0) near the colour."""
        hits = total = 0
        for y in range(int((y0 + 4) * sy), int((y0 + 44) * sy)):
            for x in range(int((x0 + 4) * sx), int((x0 + 44) * sx)):
                i = (y * width + x) * 3
                total += 1
                hits += near(rgb[i:i + 3], colour)
        return hits / total

    for what, x0, y0, main_colour, second in (("Ann's photo", 126, 66, RED, WHITE), ("Bo's photo", 126, 126, BLUE, YELLOW)):
        main_share, second_share = share(x0, y0, main_colour), share(x0, y0, second)
        if main_share < 0.5 or second_share < 0.05:
            fail("%s is not where the layout shows it (%.2f of its colour, %.2f of its second)" % (what, main_share, second_share),
                 output)
    if os.environ.get("QOZ_UPDATE_GOLDEN") == "1":
        with open(golden, "wb") as out:
            out.write(write_png(width, height, rgb, 3))
        print("golden frame written to " + golden)
    if not os.path.exists(golden):
        fail("no golden frame at %s (QOZ_UPDATE_GOLDEN=1 writes it); the frame is %s" % (golden, frame))
    gw, gh, channels, expected = read_png(open(golden, "rb").read())
    if (gw, gh) != (width, height):
        fail("the frame is %d x %d, the golden frame %d x %d" % (width, height, gw, gh))
    differing = 0
    for i in range(width * height):
        e = expected[i * channels:i * channels + 3]
        a = rgb[i * 3:i * 3 + 3]
        if max(abs(e[0] - a[0]), abs(e[1] - a[1]), abs(e[2] - a[2])) > 8:
            differing += 1
    if differing > width * height // 200:
        fail("%d pixels differ from the golden frame by more than 8; the frame is %s" % (differing, frame))
    print("PASS")


if __name__ == "__main__":
    main()
