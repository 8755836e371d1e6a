#!/usr/bin/python3
"""A WebSocket client of the Debian python3-websockets package for the remote-control server's tests:
connects, sends one text, prints every text that comes back ("received <characters> <text>"), closes,
and with --again connects a second time. Prints "done" at the end; exits 1 on any failure."""
import argparse
import asyncio
import sys

import websockets


async def session(url, origin, send, expect, timeout):
    async with websockets.connect(url, origin=origin, open_timeout=timeout, close_timeout=timeout) as ws:
        if send is not None:
            await ws.send(send)
        for _ in range(expect):
            text = await asyncio.wait_for(ws.recv(), timeout)
            print("received %d %s" % (len(text), text), flush=True)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--origin", default="http://localhost")
    parser.add_argument("--send")
    parser.add_argument("--expect", type=int, default=0)
    parser.add_argument("--again", action="store_true")
    parser.add_argument("--timeout", type=float, default=10.0)
    args = parser.parse_args()
    await session(args.url, args.origin, args.send, args.expect, args.timeout)
    print("first client closed", flush=True)
    if args.again:
        async with websockets.connect(args.url, origin=args.origin, open_timeout=args.timeout):
            print("second client connected", flush=True)
    print("done", flush=True)


try:
    asyncio.run(main())
except Exception as error:  # the test prints what went wrong
    print("failed: %r" % (error,), flush=True)
    sys.exit(1)
