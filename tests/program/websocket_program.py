#!/usr/bin/python3
"""The program serving its WebSocket remote-control server: in developer mode (the tools module serves
it) and started with "-websocket 0", it says where it listens and where its token is (a file only
the user can read); a client without the token is refused; a client with it sends
{"command":"GetProducts"}, which the tools module answers with the catalogue; a second client
connects after the first closes; SIGTERM ends the run with status 0 and the token file is gone.
Usage: websocket_program.py <quillbrawler> <quillbrawler_pack> <source data>"""
import asyncio
import json
import os
import shutil
import stat
import sys
import tempfile

import websockets

from running_program import RunningProgram, fail
from tools_support import program_in


def main():
    program, packer, source = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="qb_websocket_")
    quillbrawler, config = program_in(work, program, packer, source, True)
    save = os.path.join(work, "save")
    env = dict(os.environ, QOZ_SAVE_DIR=save + "/")
    run = RunningProgram([quillbrawler, "-headless", "-frames", "20000", "-cfg", config, "-websocket", "0"], env)
    m = run.wait_for(r"WebSocket server on 127\.0\.0\.1:(\d+) \(its token is in (.*)\)", "where it listens")
    found = {"port": int(m.group(1)), "file": m.group(2)}
    mode = stat.S_IMODE(os.stat(found["file"]).st_mode)
    if mode != 0o600:
        fail("the token file has mode %o" % mode)
    token = open(found["file"]).read()
    base = "ws://127.0.0.1:%d/tools" % found["port"]

    async def talk():
        try:
            async with websockets.connect(base + "?token=wrong", origin="http://localhost", open_timeout=10):
                fail("a client without the right token was taken")
        except websockets.exceptions.InvalidStatusCode as refused:
            if refused.status_code != 403:
                fail("refused with %d" % refused.status_code)
        async with websockets.connect(base + "?token=" + token, origin="http://localhost", open_timeout=10) as ws:
            await ws.send(json.dumps({"command": "GetProducts"}))
            reply = json.loads(await asyncio.wait_for(ws.recv(), 30))
            print("reply: %s with %d items" % (reply.get("command"), len(reply.get("items", []))))
            if reply.get("command") != "ItemsList" or not reply.get("items"):
                fail("unexpected reply %r" % (reply,))
        async with websockets.connect(base + "?token=" + token, origin="http://localhost", open_timeout=10) as ws:
            await ws.ping()
            print("second client connected")

    asyncio.run(talk())
    status = run.terminate()
    output = run.output()
    print(output)
    if status != 0:
        fail("exit status %d" % status, output)
    if os.path.exists(found["file"]):
        fail("the token file outlived the run")
    shutil.rmtree(work, ignore_errors=True)
    print("PASS")


main()
