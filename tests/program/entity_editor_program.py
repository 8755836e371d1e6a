#!/usr/bin/python3
"""The entities tool seen from a debug client: the program, its debug server serving "Bindings" on
127.0.0.1 ("-DbgPort 0", not published), plays the arena; a client in another process (the com
suite's peer) finds "Entities Editor" in the program's menu, is offered "Enter Editor", chooses it and
gets the editor window with the arena's layers and the archetype library, is offered "Leave Editor"
and "Save", clicks "Create layer" and answers the program's question with "Layer_1", drops the
archetype "crate" onto that layer and answers the entity name "crate_saved", chooses "Save", then
"Leave Editor", and the window goes. The test reads the saved entities file back: the arena's
entities are in it, and the new one with its layer. The program runs as a copy beside a copy of its
data, since the source data it saves to lies beside the data folder. Usage:
entity_editor_program.py <quillbrawler> <test_com> <GameApp.cfg>"""
import os
import shutil
import subprocess
import sys
import tempfile

from running_program import RunningProgram, fail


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
    entities = open(saved, "rb").read()
    for name in (b"area_west_base", b"centre_marker", b"barrel_east", b"west_spawn_point_a1", b"crate_saved"):
        if name not in entities:
            fail("the saved entities do not hold " + name.decode(), repr(entities[:400]))
    # The new entity is saved with its layer, which no entity of the arena had before.
    if b"layer_1" not in entities.lower():
        fail("the saved entities do not name the layer Layer_1", repr(entities[:400]))
    if status != 0:
        fail("the program ended with status %d" % status, output)
    if "Sanitizer" in output:
        fail("the sanitizers reported", output)
    shutil.rmtree(work, ignore_errors=True)


main()
