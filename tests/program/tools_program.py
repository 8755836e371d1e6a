#!/usr/bin/python3
"""The tools module in the program, two processes: quillbrawler headless in developer mode (a
package over the sample's game parameters sets "developer_mode"; the configuration's "ActiveSets"
names "ToolsModule"; -websocket 0 picks a free port) plays the sample bot match as "Bea" (written
by the game suite), and the developer console (-ScriptCommand) records the first bot's actions for
the tools. A client of the Debian python3-websockets package reads the token from the file the
program names (only the user may read it); a wrong token and no token are refused (403). With the
token it sends "GetProducts" (every item once, the slots in one run each, the weapons' slot first),
"GetPlayerProfile" (Bea's profile and "_id"), "BuyItem" for an item Bea does not own (it is hers in
the next profile), and reads the action log the program pushes (the bot's actions). SIGTERM ends the
run with status 0 and the token file is gone. A run without developer mode, with the same set and
option, says why no server runs and listens on no TCP port.
Usage: tools_program.py <quillbrawler> <quillbrawler_pack> <source data> <test_game_app>"""
import asyncio
import json
import os
import shutil
import stat
import sys
import tempfile

import websockets

from running_program import RunningProgram, fail
from tools_support import program_in, write_bea

BOT = 536870912  # the first bot's entity: slot 2 of the match's entity ids (the local player holds 1)
LISTENING = "0A"


def lowered(value):
    """Keys are the engine's case-insensitive ids where the game writes them: read without case."""
    if isinstance(value, dict):
        return {k.lower(): lowered(v) for k, v in value.items()}
    if isinstance(value, list):
        return [lowered(v) for v in value]
    return value


def tcp_listening(pid):
    """The local ports the process listens on over TCP."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    ports = set()
    for table in ("tcp", "tcp6"):
        try:
            rows = open("/proc/%d/net/%s" % (pid, table), encoding="ascii").read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if len(fields) > 9 and fields[3] == LISTENING and fields[9] in inodes:
                ports.add(int(fields[1].rsplit(":", 1)[1], 16))
    return ports


class Tool:
    """One connection: answers by their command, the action log's pushes gathered on the way."""

    def __init__(self, ws):
        self.ws = ws
        self.pushed = []

    async def next_message(self, timeout):
        text = await asyncio.wait_for(self.ws.recv(), timeout)
        message = json.loads(text)
        if isinstance(message, list):
            self.pushed.extend(lowered(message))
            return None
        return lowered(message)

    async def ask(self, command, answer, timeout=30, **fields):
        await self.ws.send(json.dumps(dict(command=command, **fields)))
        while True:
            message = await self.next_message(timeout)
            if message and message.get("command") == answer:
                return message

    async def wait_log(self, timeout):
        loop = asyncio.get_running_loop()
        deadline = loop.time() + timeout
        while not any(record.get("entity") == BOT for record in self.pushed):
            left = deadline - loop.time()
            if left <= 0:
                fail("no action log of the bot was pushed; pushed: %r" % self.pushed[:5])
            try:
                await self.next_message(left)
            except asyncio.TimeoutError:
                pass


def developer_run(work, program, packer, source, game_app):
    quillbrawler, config = program_in(work, program, packer, source, True)
    save = os.path.join(work, "save") + "/"
    write_bea(game_app, save)
    cache = os.path.join(work, "cache") + "/"
    os.makedirs(cache)
    env = dict(os.environ, QOZ_SAVE_DIR=save, QOZ_CACHE_DIR=cache)
    run = RunningProgram([quillbrawler, "-headless", "-frames", "100000", "-cfg", config,
                          "-ActiveProfile", "Bea", "-GameStates", "deathmatch.states", "-websocket", "0",
                          "-ScriptCommand", "Match,60,ActionLog .entity %d" % BOT], env)
    m = run.wait_for(r"WebSocket server on 127\.0\.0\.1:(\d+) \(its token is in (.*)\)", "where it listens", 180)
    port, token_file = int(m.group(1)), m.group(2).strip()
    mode = stat.S_IMODE(os.stat(token_file).st_mode)
    if mode != 0o600:
        fail("the token file has mode %o" % mode)
    token = open(token_file).read()
    if len(token) != 48 or any(c not in "0123456789abcdef" for c in token):
        fail("the token %r is not 48 hexadecimal digits" % token)
    base = "ws://127.0.0.1:%d/tools" % port
    seen = {}

    async def talk():
        for path in ("?token=" + "0" * 48, ""):
            try:
                async with websockets.connect(base + path, origin="http://localhost", open_timeout=20):
                    fail("a client with %r was taken" % path)
            except websockets.exceptions.InvalidStatusCode as refused:
                if refused.status_code != 403:
                    fail("refused with %d" % refused.status_code)
        async with websockets.connect(base + "?token=" + token, origin="http://localhost", open_timeout=20,
                                      max_size=None) as ws:
            tool = Tool(ws)
            products = (await tool.ask("GetProducts", "ItemsList"))["items"]
            names = [item["name"] for item in products]
            if len(names) != len(set(names)) or len(names) < 10:
                fail("the products are not every item once: %r" % names)
            slots = [item["slot"] for item in products]
            runs = [s for i, s in enumerate(slots) if i == 0 or slots[i - 1] != s]
            if len(runs) != len(set(runs)) or runs[0] != "weapon":
                fail("the products are not grouped by slot from the weapons' on: %r" % runs)
            if any("icon" in item or "large_icon" in item or "decorated_name" not in item for item in products):
                fail("a product keeps its icons or has no decorated name")
            profile = await tool.ask("GetPlayerProfile", "PlayerProfile")
            if "player_profile" not in profile or "_id" not in profile:
                fail("the profile answer lacks its parts: %r" % profile)
            before = json.dumps(profile["player_profile"])
            if "Bea" not in before:
                fail("the profile is not Bea's: %s" % before[:400])
            wanted = [item for item in products if item["level"] <= 1 and item["slot"] in ("head", "legs", "gadget")
                      and not item["name"].startswith("no_") and '"%s"' % item["name"] not in before]
            if not wanted:
                fail("no item Bea lacks to buy: %r" % names)
            bought = wanted[0]["name"]
            await ws.send(json.dumps({"command": "BuyItem", "item_name": bought}))
            after = ""
            for _ in range(40):
                after = json.dumps((await tool.ask("GetPlayerProfile", "PlayerProfile"))["player_profile"])
                if '"%s"' % bought in after:
                    break
                await asyncio.sleep(0.5)
            else:
                fail("the bought %s is not in Bea's profile: %s" % (bought, after[:600]))
            await tool.wait_log(240)
            seen.update(products=len(names), bought=bought, pushed=len(tool.pushed),
                        record=[r for r in tool.pushed if r.get("entity") == BOT][0])

    asyncio.run(talk())
    status = run.terminate()
    output = run.output()
    if status != 0:
        fail("exit status %d" % status, output)
    if os.path.exists(token_file):
        fail("the token file outlived the run")
    print("developer mode: %d products, bought %s, %d action-log records pushed, e.g. %s"
          % (seen["products"], seen["bought"], seen["pushed"], json.dumps(seen["record"])))


def plain_run(work, program, packer, source):
    quillbrawler, config = program_in(work, program, packer, source, False)
    save = os.path.join(work, "save") + "/"
    cache = os.path.join(work, "cache") + "/"
    os.makedirs(save)
    os.makedirs(cache)
    run = RunningProgram([quillbrawler, "-headless", "-frames", "100000", "-cfg", config, "-websocket", "0"],
                         dict(os.environ, QOZ_SAVE_DIR=save, QOZ_CACHE_DIR=cache))
    run.wait_for(r'WebSocket server not started: the tools module that serves it runs only with the game '
                 r'parameters\' "developer_mode"', "why no server runs", 180)
    listening = tcp_listening(run.run.pid)
    status = run.terminate()
    output = run.output()
    if status != 0:
        fail("exit status %d without developer mode" % status, output)
    said = output.count("WebSocket server not started: the tools module that serves it runs only with the game "
                        "parameters' \"developer_mode\"")
    if said != 1:
        fail("why no server runs is said %d times (the set and the option ask: once)" % said, output)
    if "WebSocket server on" in output or os.path.exists(os.path.join(save, "websocket_token")):
        fail("a server ran without developer mode", output)
    if listening:
        fail("the program listens on TCP ports %r without developer mode" % sorted(listening), output)
    print("without developer mode: no server, no TCP port listening")


def main():
    program, packer, source, game_app = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="qb_tools_")
    try:
        developer_run(os.path.join(work, "developer"), program, packer, source, game_app)
        plain_run(os.path.join(work, "plain"), program, packer, source)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("PASS")


main()
