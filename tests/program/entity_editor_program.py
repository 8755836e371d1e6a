#!/usr/bin/python3
"""The entities tool seen from a debug client: the program, its debug server serving "Bindings" on
127.0.0.1 ("-DbgPort 0", not published), plays the arena; a client in another process (the com
suite's peer) finds "Entities Editor" in the program's menu, is offered "Enter Editor", chooses it and
gets the editor window with the arena's layers and the archetype library, is offered "Leave Editor"
and "Save", clicks "Create layer" and answers the program's question with "Layer_1", drops the
archetype "crate" onto that layer and answers the entity name "crate_saved", chooses "Save", then
"Leave Editor", and the window goes. The test reads the saved entities file back: the arena's
entities are in it, and crate_saved, a crate in Layer_1 (its "group"). The program runs as a copy
beside a copy of its data, since the source data it saves to lies beside the data folder. Usage:
entity_editor_program.py <quillbrawler> <test_com> <GameApp.cfg>"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from running_program import RunningProgram, fail


def read_resource(path):
    """An uncompressed binary resource file as Python values: dictionaries, lists, ids (as the
    writer stores them, in lower case), floats; any other cell as its (type, value) pair."""
    data = open(path, "rb").read()
    if data[:12] != b"1BZQENONCTX4":
        fail("the saved entities file is not an uncompressed resource", repr(data[:16]))
    _own, files, functions, stored = struct.unpack_from("<IIII", data, 12)
    pos, ids = 28, []
    for _ in range(stored):
        length = struct.unpack_from("<I", data, pos + 4)[0]
        ids.append(data[pos + 8:pos + 8 + length].decode())
        pos += length + 9
    pos += (pos - 28) % 4
    pos += (1 if stored <= 255 else 4 if stored >= 65536 else 2) * (files * 3 + functions)
    if data[pos:pos + 4] != b"DAT0":
        fail("the saved entities file has no data after its ids", repr(data[pos:pos + 16]))
    count, pointers, strings = struct.unpack_from("<III", data, pos + 4)
    pos += 24 + 4 * (pointers + strings)
    cells = [struct.unpack_from("<II", data, pos + 8 * i) for i in range(count)]

    def value(at, depth=0):
        head, word = cells[at]
        kind, items = head >> 27, head & 0x07FFFFFF
        if depth > 32:
            fail("the saved entities file nests too deep")
        if kind == 3:
            return {value(at + word + 2 * i, depth + 1): value(at + word + 2 * i + 1, depth + 1)
                    for i in range(items)}
        if kind == 4 and word >> 24 == 0:
            return [value(at + (word & 0xFFFFFF) + i, depth + 1) for i in range(items)]
        if kind == 6:
            return ids[word]
        if kind == 2:
            return struct.unpack("<f", struct.pack("<I", word))[0]
        return (kind, word)

    return value(0)


def main():
    program, suite, sample = (os.path.abspath(a) for a in sys.argv[1:4])
    work = tempfile.mkdtemp(prefix="qb_entity_editor_")
    # A copy of the program (a hard link where the file system allows) beside a copy of its data; the
    # source data lies two folders above the program's.
    bindir = os.path.join(work, "run", "bin")
    os.makedirs(bindir)
    copy = os.path.join(bindir, "quillbrawler")
    try:
        os.link(program, copy)
    except OSError:
        shutil.copy2(program, copy)
    shutil.copytree(os.path.join(os.path.dirname(program), "data"), os.path.join(bindir, "data"))
    config = os.path.join(work, "GameApp.cfg")
    text = open(sample, encoding="utf-8").read().rstrip()
    if not text.endswith("}"):
        fail("the sample configuration does not end with a dictionary")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text[:-1] + '  .Dbg_Server { .PublishName "test" .Publish 0 .Services {\n'
                  '    .Bindings { .Enabled 1 } } }\n}\n')
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/")
    saved = os.path.join(work, "games/TarvockSmash/datasource/levels/entities/arena.qzb")
    run = RunningProgram([copy, "-headless", "-frames", "100000", "-cfg", config, "-DbgPort", "0",
                          "-GameStates", "arena.states"], env)
    port = int(run.wait_for(r"debug server on 127\.0\.0\.1:(\d+)", "where its debug server listens").group(1))
    run.wait_for(r'level "InkpotArena" loaded', "that the arena loaded", 180)
    peer = subprocess.run([suite, "--gtest_also_run_disabled_tests",
                           "--gtest_filter=DebugClientEntityEditorTest.DISABLED_ProgramPeer"],
                          env=dict(os.environ, QOZ_DEBUG_SERVER_PORT=str(port)), capture_output=True, text=True,
                          timeout=240)
    report = peer.stdout + peer.stderr
    status = run.terminate()
    output = run.output()
    print(output)
    print(report)
    if peer.returncode != 0:
        fail("the client process failed", report)
    # Names read back in the spelling first met, so without regard to case.
    lines = report.lower()
    steps = ["menu item: entities editor\n", "offers: enter editor\n", "window shown\n",
             "offers: leave editor, save\n", "layers: fighters, default, areas\n", "archetypes: ",
             "asked: enter new layer name\n", "layers: fighters, default, areas, layer_1\n",
             "asked: enter entity name\n", "saved\n", "offers: enter editor\n", "window closed\n"]
    at = 0
    for step in steps:
        found = lines.find(step, at)
        if found < 0:
            fail("the client did not report, in order: " + step.strip(), report)
        at = found
    archetypes = lines[lines.find("archetypes: "):].split("\n", 1)[0]
    if "crate" not in archetypes.split(": ", 1)[1].split(", "):
        fail("the archetype list does not hold crate", report)
    if "box " in lines:
        fail("the program showed the client a message box", report)
    if not os.path.exists(saved):
        fail("no entities file was saved at " + saved, output)
    root = read_resource(saved)
    entities = root.get("entities") if isinstance(root, dict) else None
    if not isinstance(entities, dict):
        fail("the saved entities file holds no entities", repr(root)[:400])
    for name in ("area_west_base", "centre_marker", "barrel_east", "west_spawn_point_a1", "crate_saved"):
        if not isinstance(entities.get(name), dict):
            fail("the saved entities do not hold " + name, ", ".join(sorted(entities)))
    # The new entity is made from the archetype dropped and saved in the layer it was dropped on.
    made = entities["crate_saved"]
    if made.get("template") != "crate" or made.get("group") != "layer_1":
        fail("crate_saved is not saved as a crate in Layer_1", repr(made))
    if status != 0:
        fail("the program ended with status %d" % status, output)
    if "Sanitizer" in output:
        fail("the sanitizers reported", output)
    shutil.rmtree(work, ignore_errors=True)


main()
