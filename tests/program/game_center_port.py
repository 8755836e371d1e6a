#!/usr/bin/python3
"""The sample configuration with its "GameCenter" port replaced, for program tests. A run that must
find no Game Center at all points it at a port this process holds bound but not listening: a
connection there is refused, whatever else on the machine listens on the sample's own port.
As a command: game_center_port.py <GameApp.cfg> <copy to write> <program> <arguments...> runs the
program with "-cfg <copy>" first, the port held for the whole run, and ends with its status."""
import json
import re
import socket
import subprocess
import sys
import urllib.request


def with_game_center_port(text, port):
    text, count = re.subn(r"(\.GameCenter \{[^}]*\.Port )\d+", r"\g<1>%d" % port, text)
    if count != 1:
        raise ValueError("the configuration has no \"GameCenter\" port")
    return text


def admin_post(port, token, path, body):
    """A POST of the services' /admin/ routes (a player added, a script set); the answer's text."""
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=json.dumps(body).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read().decode()


def refused_port():
    """A socket bound on 127.0.0.1 that never listens, and its port; keep it open while it is used."""
    held = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    held.bind(("127.0.0.1", 0))
    return held, held.getsockname()[1]


def write_refusing_config(sample_path, copy_path):
    """Writes the copy pointing Game Center at a refused port; answers the socket to keep open."""
    held, port = refused_port()
    with open(sample_path, encoding="utf-8") as source:
        text = with_game_center_port(source.read(), port)
    with open(copy_path, "w", encoding="utf-8") as out:
        out.write(text)
    return held


if __name__ == "__main__":
    sample, copy, program = sys.argv[1:4]
    held = write_refusing_config(sample, copy)
    status = subprocess.run([program, "-cfg", copy] + sys.argv[4:]).returncode
    held.close()
    sys.exit(status if status >= 0 else 128 - status)
