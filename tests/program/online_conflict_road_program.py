#!/usr/bin/python3
"""Two devices of one platform player whose copies of the profile part, along the player's own start-up
flow (no "-GameStates"), against quillbrawler_services on free ports (platform player "G:1001"). Device 1
makes its character and plays a match; device 2 merges into its online profile P; device 2 plays a match
(uploaded as it ends). Device 1 then plays a match of its own while the servers refuse logins, so that its
copy and P's each hold a match the other lacks. At device 1's next start the two copies conflict: the
choice screen shows both copies' level, experience and coins (read from the program's output and its
frame, whose run ends on it with Right having lit the online side); at the next start Right, Left and
OK keep this device's copy, which goes online. At device 2's next start its own copy now conflicts with P; device 2
plays in Spanish, and its choice shows the Spanish texts inside their boxes; then a click on the online side's
"Keep this one" keeps P, and device 2 plays device 1's copy.
Usage: online_conflict_road_program.py <quillbrawler> <quillbrawler_services> <GameApp.cfg>"""
import os
import re
import shutil
import struct
import sys
import tempfile

from game_center_port import admin_post, with_game_center_port
from online_merge_road_program import FIRST_KEYS, SECOND_KEYS, DOWN_ONE, ONLINE, run_device, stored, experience
from running_program import fail, start_services

DOWN_TWO = ("Match,300,Damage .entity 536870912 .amount 100000; Damage .entity 805306368 .amount 100000; "
            "EndMatch")
PLAY_KEYS = "ServerMessage,40,16;Title,40,16;Home#1,40,16;Results,30,16;Home#2,60,16"
CONFLICT = r'^quillbrawler: online profile "%s" conflict: this device level (\d+), experience (\d+), coins (\d+); ' \
           r'online level (\d+), experience (\d+), coins (\d+)$'
# The online side's "Keep this one", in the layout's 480 x 320.
KEEP_ONLINE = (354, 227)


def read_tga(path):
    data = open(path, "rb").read()
    if len(data) < 18 or data[2] != 2 or data[16] not in (24, 32):
        fail("the program's frame %s is not an uncompressed true-colour TGA" % path)
    width, height = struct.unpack("<HH", data[12:16])
    size, start, top_first = data[16] // 8, 18 + data[0], bool(data[17] & 0x20)

    def pixel(x, y):
        """The colour at (x, y) of the 480 x 320 layout."""
        px, py = int(x * width / 480.0), int(y * height / 320.0)
        row = py if top_first else height - 1 - py
        p = start + (row * width + px) * size
        return data[p + 2], data[p + 1], data[p]
    return pixel, width, height


def lit(pixel, x0, y0, x1, y1):
    """How many pixels of the box are the lit frame's yellow."""
    return sum(1 for y in range(y0, y1) for x in range(x0, x1)
               if (lambda c: c[0] > 200 and 150 < c[1] < 230 and c[2] < 60)(pixel(x, y)))


def bright(pixel, x0, y0, x1, y1):
    """How many pixels of the box are drawn text (near white)."""
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if min(pixel(x, y)) > 200)


def title_end(pixel, x0, y0, x1, y1):
    """The rightmost column of the box holding the titles' yellow (x0 when none)."""
    return max([x for x in range(x0, x1) for y in range(y0, y1)
                if (lambda c: c[0] > 200 and 150 < c[1] < 230 and c[2] < 60)(pixel(x, y))] or [x0])


def text_rows(pixel, x0, y0, x1, y1):
    """The rows of the box (a yellow button) holding its dark text."""
    return [y for y in range(y0, y1) if sum(1 for x in range(x0, x1) if max(pixel(x, y)) < 90) > 1]


def conflict_values(output, profile, device):
    found = re.search(CONFLICT % profile, output, re.M)
    if not found:
        fail("device %d's start showed no conflict of its two copies" % device, output)
    values = [int(v) for v in found.groups()]
    return values[:3], values[3:]


def main():
    program, services_program, sample = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="qb_online_conflict_")
    services = start_services(services_program, os.path.join(work, "services.db"))
    try:
        token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
        admin_post(services.port, token, "/admin/gamecenter/players",
                   {"id": "G:1001", "alias": "Inkwell", "secret": "s3cret"})
        config = os.path.join(work, "GameApp.cfg")
        with open(config, "w", encoding="utf-8") as out:
            out.write(with_game_center_port(open(sample, encoding="utf-8").read(), services.game_port))

        first = run_device(program, services, config, work, 1, FIRST_KEYS, DOWN_ONE)
        name = re.findall(r'^quillbrawler: active player profile "([^"]+)"', first, re.M)[-1]
        profile = re.findall((ONLINE % "([0-9a-f]+)") + r"status 3 error 0$", first, re.M)[-1]
        # Device 2's player has Spanish as the device's language from its first start.
        run_device(program, services, config, work, 2, SECOND_KEYS, profile=profile,
                   until=r'(?i)^quillbrawler: entered state "home"$', language="es")
        # Device 2 plays a match on P (it ends at once, nobody down); what it paid goes up as it ends.
        run_device(program, services, config, work, 2, PLAY_KEYS, "Match,300,EndMatch", language="es")
        online_xp = experience(stored(work, profile)[0], name)
        # Device 1 plays one, two bots down, while the servers let nobody log in: its copy keeps it.
        admin_post(services.port, token, "/admin/online/status",
                   {"can_login": False, "mesg": "Servers closed for maintenance"})
        offline = run_device(program, services, config, work, 1, PLAY_KEYS, DOWN_TWO)
        if re.search(ONLINE % profile + "status", offline, re.M):
            fail("device 1 started its online profile though the servers refuse logins", offline)
        admin_post(services.port, token, "/admin/online/status", {"can_login": True, "mesg": ""})
        if experience(stored(work, profile)[0], name) != online_xp:
            fail("device 1's offline match reached the services")

        # Device 1's next start shows both copies; Right lights the online one (the frame of that ends
        # the run, the choice still open).
        frame = os.path.join(work, "conflict.tga")
        shown = run_device(program, services, config, work, 1, "ProfileConflict,40,15", to_end=True,
                           extra=["-FrameDump", "ProfileConflictOnline,30,%s" % frame])
        device, online = conflict_values(shown, profile, 1)
        if device[1] <= online[1] or online[1] != online_xp:
            fail("the conflict shows experience %d on this device and %d online (stored %r); this device's "
                 "two-bot match should lead" % (device[1], online[1], online_xp), shown)
        pixel, width, height = read_tga(frame)
        if lit(pixel, 244, 74, 464, 78) < 150 or lit(pixel, 16, 74, 236, 78) > 20:
            fail("Right did not light the online side of the conflict screen")
        for left, side in ((20, "this device's"), (248, "the online")):
            if bright(pixel, left + 8, 108, left + 204, 200) < 40:
                fail("the conflict screen shows nothing of %s copy" % side)
        # The next start: Right, Left lights this device's copy again, and OK keeps it.
        keys = "ProfileConflict,40,15;ProfileConflictOnline,40,14;ProfileConflict#2,40,16"
        mine = run_device(program, services, config, work, 1, keys, profile=profile,
                          until=r'(?i)^quillbrawler: entered state "home"$')
        if conflict_values(mine, profile, 1) != (device, online):
            fail("device 1's second start shows other copies than its first", mine)
        states = [state.lower() for state in re.findall(r'^quillbrawler: entered state "([^"]+)"$', mine, re.M)]
        if states.count("profileconflict") < 2 or "profileconflictonline" not in states:
            fail("device 1's keys did not move between the two sides: %s" % states, mine)
        kept = experience(stored(work, profile)[0], name)
        if kept != device[1]:
            fail("after keeping this device's copy the services store experience %r, not %d" % (kept, device[1]),
                 mine)
        if not re.search(r'^quillbrawler: active player profile "%s"' % re.escape(name), mine, re.M):
            fail("device 1 does not play %r after keeping its copy" % name, mine)

        # Device 2 shows the same choice in Spanish (the frame ends the run, the choice still open):
        # each side's title is the wider Spanish one and each button's text stays whole on one line.
        spanish_frame = os.path.join(work, "conflict_es.tga")
        spanish = run_device(program, services, config, work, 2, "ProfileConflict,200,15", to_end=True,
                             language="es", extra=["-FrameDump", "ProfileConflict,30,%s" % spanish_frame])
        conflict_values(spanish, profile, 2)
        missing = [line for line in spanish.splitlines() if line.startswith("translate: no text for")]
        if missing:
            fail("texts of the choice without their Spanish:\n" + "\n".join(missing), spanish)
        pixel, _, _ = read_tga(spanish_frame)
        # "Este dispositivo" reaches past where "This device" ends.
        if title_end(pixel, 28, 84, 224, 106) < 180:
            fail("the Spanish frame's title of this device's side is not the Spanish one")
        for left, side in ((20, "this device's"), (248, "the online")):
            rows = text_rows(pixel, left + 24, 214, left + 188, 240)
            if not rows or rows[0] < 216 or rows[-1] > 237 or rows[-1] - rows[0] + 1 != len(rows):
                fail("the Spanish text of %s side's button leaves its box or takes two lines (rows %s of 214-239)"
                     % (side, rows))

        # Device 2's next start: its copy lacks device 1's kept match; a click keeps the online copy.
        x, y = KEEP_ONLINE
        click = "ProfileConflict,60,t%d:%d" % (x * width // 480, y * height // 320)
        theirs = run_device(program, services, config, work, 2, click, profile=profile,
                            until=r'(?i)^quillbrawler: entered state "home"$', language="es")
        device2, online2 = conflict_values(theirs, profile, 2)
        if online2[1] != device[1]:
            fail("device 2 is shown experience %d online, not the %d device 1 kept" % (online2[1], device[1]), theirs)
        after = theirs[theirs.index("conflict: this device"):]
        if not re.search(r'^quillbrawler: touch at ', after, re.M):
            fail("the click on the online side was not made", theirs)
        if experience(stored(work, profile)[0], name) != device[1]:
            fail("keeping the online copy on device 2 changed the stored experience", theirs)
    finally:
        services.terminate()
        shutil.rmtree(work, ignore_errors=True)
    print("PASS: each device kept the copy its player chose (experience %d), stored online" % device[1])


if __name__ == "__main__":
    main()
