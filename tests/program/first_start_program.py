#!/usr/bin/python3
"""The first and second start of the game on one fresh save folder, against quillbrawler_services on free
ports (told the game in place of the sample "LOCAL" online settings' ones), whose /web/ serves a folder of this test. The services'
extra-content list names one file of that folder: the first start asks for the list (kept as
"extra_content.cfg" in the caches folder), downloads the file over plain http to 127.0.0.1
(-PlainHttpLoopback) with the loading screen's bar following it (0-95 %) and then the profile's load
(95-100 %), shows the title, and on OK the character screen: the first ready-made character named after
the host, which OK checks and saves before the main menu opens. The second start finds the file and
the character: no download, and the title's OK goes straight to the main menu with that character.
The bar and the texts are read through their providers ("DownloadProgressBar", "LoadingProgress"), as
the program prints them. Usage: first_start_program.py <quillbrawler> <quillbrawler_services>"""
import hashlib
import json
import os
import re
import shutil
import socket
import struct
import sys
import tempfile
import urllib.request

from running_program import RunningProgram, fail
from running_program import start_services as start_free_services

EXTRA_SIZE = 3 << 20
BIG_SIZE = 30 << 20


def start_services(program, work, web):
    """The services on free ports, their state in work/services.db, serving `web` under /web/:
    (services, admin token)."""
    services = start_free_services(program, os.path.join(work, "services.db"), ["--web-root", web])
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    return services, token


def post(services, token, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (services.port, path), data=json.dumps(body).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read().decode()


def run_game(program, services, work, keys, save="save", cache="cache", extra=(),
             until=(r'^quillbrawler: entered state "(?i:home)"$', "that it reached the main menu")):
    """One start until the main menu's first state (or the line `until` names); its whole output."""
    env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, save) + "/",
                                 QOZ_CACHE_DIR=os.path.join(work, cache) + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL",
                                 QOZ_CONNECTION_TYPE="2"))
    run = RunningProgram([program, "-headless", "-frames", "100000", "-PlainHttpLoopback", "-ScriptKey", keys] +
                         list(extra), env)
    try:
        run.wait_for(until[0], until[1], 240)
    finally:
        run.terminate(60)
    return run.output()


def states(output):
    """The states entered, in lower case: a state's name prints as its name was first spelt anywhere."""
    return [s.lower() for s in re.findall(r'^quillbrawler: entered state "([^"]*)"$', output, re.M)]


def bar(output):
    return [(float(v), float(p), t) for v, p, t in
            re.findall(r'^quillbrawler: loading bar ([0-9.]+), progress ([0-9.]+), "(.*)"$', output, re.M)]


def label_text_pixels(path):
    """How many pixels of the loading screen's text row (y 220 to 240 of 480 x 320) are its light text."""
    data = open(path, "rb").read()
    if len(data) < 18 or data[2] != 2 or data[16] not in (24, 32):
        fail("the program's frame is not an uncompressed true-colour TGA")
    width, height = struct.unpack("<HH", data[12:16])
    size, start, top_first = data[16] // 8, 18 + data[0], bool(data[17] & 0x20)
    count = 0
    for y in range(220 * height // 320, 240 * height // 320):
        row = y if top_first else height - 1 - y
        base = start + row * width * size
        for x in range(width):
            p = base + x * size
            count += min(data[p], data[p + 1], data[p + 2]) >= 180
    return count


def in_order(seen, wanted):
    at = 0
    for state in seen:
        if at < len(wanted) and state == wanted[at]:
            at += 1
    return at == len(wanted)


def main():
    program, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_first_start_")
    web = os.path.join(work, "web")
    os.makedirs(os.path.join(web, "packs"))
    content = bytes((i * 31 + (i >> 9)) & 0xFF for i in range(EXTRA_SIZE))
    with open(os.path.join(web, "packs", "sample_extra.bin"), "wb") as out:
        out.write(content)
    services, token = start_services(services_program, work, web)
    try:
        post(services, token, "/admin/online/extraContent", {"ExtraContent": [
            {"file": "sample_extra.bin", "uri": "packs/sample_extra.bin", "size": EXTRA_SIZE,
             "md5": hashlib.md5(content).hexdigest()}]})

        first = run_game(program, services, work, "Title,20,16;Character,20,16")
        print(first)
        seen = states(first)
        if not in_order(seen, ["extracontent", "content", "fetchcontent", "downloadcontent", "loading", "profile",
                               "title", "character", "home"]):
            fail("the first start did not go through the download, the title and the character screen", first)
        cache = os.path.join(work, "cache")
        if not os.path.isfile(os.path.join(cache, "extra_content.cfg")):
            fail("the extra-content answer was not kept in the caches folder", first)
        with open(os.path.join(cache, "sample_extra.bin"), "rb") as got:
            if got.read() != content:
                fail("the downloaded file is not the served one", first)
        shown = bar(first)
        values = [v for v, _, _ in shown]
        if not shown or values != sorted(values):
            fail("the loading bar did not only move forward: %s" % values, first)
        downloading = [(v, t) for v, _, t in shown if t.startswith("Downloading")]
        if not downloading or any(v > 95.0 for v, _ in downloading):
            fail("the bar did not follow the download within 0-95 %%: %s" % shown, first)
        # The speed shows once one is measured, never as 0.00.
        if not all(re.fullmatch(r"Downloading( \((\\xACC1)?[0-9]+\.[0-9]{2} Kb/s(\\xACC0)?\))?", t)
                   and "(0.00" not in t.replace("\\xACC1", "") for _, t in downloading):
            fail("the download's text does not show its speed: %s" % downloading, first)
        last = shown[-1]
        if last[0] != 99.999 or last[1] != 0.99999 or last[2] != "Loading":
            fail("the bar did not end full with the loading text: %s" % (last,), first)
        made = re.findall(r'^quillbrawler: active player profile "([^"]*)" \(body type (\d)\) of (\d+)$', first, re.M)
        if not made or made[-1][1:] != ("0", "1"):
            fail("the first start made no character from the first ready-made one", first)
        name = made[-1][0]
        host = socket.gethostname()
        if not name or not host.startswith(name) or len(name) > 14:
            fail("the character is not named after the host %r: %r" % (host, name), first)

        second = run_game(program, services, work, "Title,20,16")
        print(second)
        seen = states(second)
        if "character" in seen or "downloadcontent" in seen or not in_order(seen, ["mountcontent", "title", "home"]):
            fail("the second start did not go straight to the main menu", second)
        kept = re.findall(r'^quillbrawler: active player profile "([^"]*)" \(body type (\d)\) of (\d+)$', second, re.M)
        if not kept or kept[-1] != (name, "0", "1"):
            fail("the second start did not restore the character %r" % name, second)

        # A third first start, on folders of its own, downloads a file large enough to be seen: the
        # loading screen's text row, bound to the provider's text, shows the download's text.
        big = os.urandom(BIG_SIZE)
        with open(os.path.join(web, "packs", "big_extra.bin"), "wb") as out:
            out.write(big)
        post(services, token, "/admin/online/extraContent", {"ExtraContent": [
            {"file": "big_extra.bin", "uri": "packs/big_extra.bin", "size": BIG_SIZE,
             "md5": hashlib.md5(big).hexdigest()}]})
        frame = os.path.join(work, "download.tga")
        third = run_game(program, services, work, "Title,20,16;Character,20,16", "save3", "cache3",
                         ["-FrameDump", "DownloadContent,2,%s" % frame],
                         (r"^quillbrawler: frame written to ", "that it wrote the download's frame"))
        print(third)
        if not os.path.isfile(frame):
            fail("the third start wrote no frame of its download", third)
        if label_text_pixels(frame) < 40:
            fail("the loading screen's text row is blank during the download", third)
    finally:
        services.terminate()
        shutil.rmtree(work, ignore_errors=True)
    print("PASS: the first start downloads, loads and makes %r; the second goes straight to the main menu" % name)


if __name__ == "__main__":
    main()
