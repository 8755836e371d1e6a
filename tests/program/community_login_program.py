#!/usr/bin/python3
"""A failed login in the program leaves the community manager's other services running. Two
quillbrawler_services run on 127.0.0.1: the platform game service holding the player "G:1001"
(stopped with SIGSTOP before the game starts: it holds the connection and answers nothing) and the
web services on free ports of their own, which the game finds through the environment (serving
"level.bin" and the shortener). The game
runs the sample's "url_services.states" headless with Game Center pointed at the stopped one, its
URL steps started only once the community manager's set-up is done ("CommunitySetupDone", in a
package of its own): Game Center's authentication gets no answer, so the login sequence ends Game
Center at login state 3 ("set up; login states: Game Center 3, GlenwickLite 3") and the player is
not logged in; after that the same run's queue downloads, checks, shortens and expands through the
running web services and ends in "Done". The game service, resumed at the end, stored nothing.
Usage: community_login_program.py <quillbrawler> <quillbrawler_services> <quillbrawler_pack> <source data>"""
import json
import os
import re
import shutil
import signal
import sys
import tempfile
import urllib.request

from game_center_port import with_game_center_port
from running_program import RunningProgram, fail
from telemetry_support import link_tree, pack
from url_services_program import start_services as start_web_services

RUNNING = []


def start_platform(program, work):
    """The platform game service on free ports, with the sample's player registered."""
    services = RunningProgram([program, "--db", os.path.join(work, "platform.db"), "--port", "0", "--game-port", "0",
                               "--directory-port", "0", "--ntp-port", "0"], dict(os.environ))
    RUNNING.append(services)
    http = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1))
    game = int(services.wait_for(r"^services game 127\.0\.0\.1:(\d+)", "its game service port", 20).group(1))
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    request = urllib.request.Request("http://127.0.0.1:%d/admin/gamecenter/players" % http,
                                     data=json.dumps({"id": "G:1001", "alias": "Inkwell", "secret": "s3cret"}).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    urllib.request.urlopen(request, timeout=10).read()
    return services, game


def program_with_flow(work, program, packer, source, game_port):
    """The program in a folder of its own beside its data and the package "login_flow" holding
    "login_fails.states", and its configuration (the sample's, Game Center on game_port)."""
    bin_dir = os.path.join(work, "bin")
    link_tree(os.path.join(os.path.dirname(program), "data"), os.path.join(bin_dir, "data"))
    try:
        os.link(program, os.path.join(bin_dir, "quillbrawler"))
    except OSError:
        shutil.copy2(program, os.path.join(bin_dir, "quillbrawler"))
    flow = open(os.path.join(source, "qzb", "url_services.states"), encoding="utf-8").read()
    wait = ".CommunityStartLogin Download"
    if wait not in flow:
        fail("the sample's URL services flow no longer waits for the community manager")
    flow_src = os.path.join(work, "flow_src")
    os.makedirs(os.path.join(flow_src, "qzb"))
    with open(os.path.join(flow_src, "qzb", "login_fails.states"), "w", encoding="utf-8") as out:
        out.write(flow.replace(wait, ".CommunitySetupDone Download", 1))
    config = with_game_center_port(open(os.path.join(source, "GameApp.cfg"), encoding="utf-8").read(), game_port)
    if '.Pak { .File @"core"' not in config:
        fail("the sample configuration names no \"core\" package")
    config_path = os.path.join(flow_src, "GameApp.cfg")
    with open(config_path, "w", encoding="utf-8") as out:
        out.write(config.replace('.Pak { .File @"core"', '.Pak { .File [ @"core" @"login_flow" ]', 1))
    packed = os.path.join(work, "packed")
    os.makedirs(packed)
    pack(packer, flow_src, packed, "GameApp.cfg", "login_flow", "qzb/login_fails.states")
    for name in os.listdir(packed):
        if name.startswith("login_flow."):
            shutil.move(os.path.join(packed, name), os.path.join(bin_dir, "data", name))
    return os.path.join(bin_dir, "quillbrawler"), config_path


def main():
    program, services_program, packer, source = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="qb_community_login_")
    try:
        for folder in ("save", "cache", "web"):
            os.makedirs(os.path.join(work, folder))
        level = bytes((i * 37) & 0xFF for i in range(70000))
        with open(os.path.join(work, "web", "level.bin"), "wb") as out:
            out.write(level)
        platform, game_port = start_platform(services_program, work)
        program, config = program_with_flow(work, program, packer, source, game_port)
        web = start_web_services(services_program, work)
        RUNNING.append(web)
        platform.run.send_signal(signal.SIGSTOP)

        env = web.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL"))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        run = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", config,
                              "-GameStates", "login_fails.states"], env)
        RUNNING.append(run)
        # The stopped platform is waited for before the login gives up: bounded generously.
        status = run.wait_end("after its URL services flow", 240)
        output = run.output()
        print(output)
        if status != 0:
            fail("the run ended with status %d" % status, output)
        # In this order: the failed login's set-up, then the other services' steps.
        at = 0
        for pattern in (r"^community manager: set up; login states: Game Center 3, GlenwickLite 3$",
                        r'^quillbrawler: entered state "Download"$', r"^URL services: level\.bin stored \(70000 bytes\)$",
                        r'^quillbrawler: entered state "Expand"$', r'^quillbrawler: entered state "Done"$'):
            found = re.compile(pattern, re.M | re.I).search(output, at)
            if not found:
                fail("the run did not print, after what came before, a line matching " + pattern, output)
            at = found.end()
        if re.search(r'entered state "UrlError"', output, re.I):
            fail("a URL step ended otherwise than expected", output)
        if re.search(r"^Game Center: the local player .* is authenticated$", output, re.M):
            fail("the player was authenticated by a stopped service", output)
        with open(os.path.join(work, "save", "level.bin"), "rb") as stored:
            if stored.read() != level:
                fail("the stored level.bin is not the served file", output)

        platform.run.send_signal(signal.SIGCONT)
        if platform.terminate() != 0:
            fail("the platform service did not end cleanly", platform.output())
        if re.search(r"^game service: G:1001 reported", platform.output(), re.M):
            fail("the stopped game service stored reports", platform.output())
        print("PASS")
    finally:
        for running in RUNNING:
            if running.run.poll() is None:
                running.run.send_signal(signal.SIGCONT)
                running.run.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
