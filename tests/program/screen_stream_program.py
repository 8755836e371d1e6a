#!/usr/bin/python3
"""The program's screen stream and remote input: started at its title with the debug server's
"Screen" (2 x 2 subsampled, compressed) and "RemoteInput" services enabled ("-DbgPort 0", not
published), the program is watched by a client in another process (the com suite's peer): it rebuilds
the frame from the block stream, checks that the title stands still but for its blinking press-a-key
label (its area read from the title's layout), and that the label does blink in the stream; it sends
the developer key 39 as remote input so that the program writes its own screenshot, and compares that
file with the rebuilt frame pixel for pixel outside the label; its remote Enter then takes the program
on from the title (the program prints the states its flow enters).
Usage: screen_stream_program.py <quillbrawler> <test_com> <GameApp.cfg>"""
import os
import re
import subprocess
import sys
import tempfile
import time

from running_program import RunningProgram, fail


def label_area(layout_path):
    """The press-a-key label's rectangle in the title's layout, in fractions of the frame (the layout
    stretches its reference size over the screen), a reference unit wider on each side for the
    glyphs' edges."""
    text = open(layout_path, encoding="utf-8").read()
    size = re.search(r"\.reference_width (\d+) \.reference_height (\d+)", text)
    rect = re.search(r"\.name PressKeyLabel \.x (\d+) \.y (\d+) \.width (\d+) \.height (\d+)", text)
    if not size or not rect:
        fail("the title's layout %s has no reference size or no PressKeyLabel" % layout_path)
    width, height = float(size.group(1)), float(size.group(2))
    x, y, w, h = (float(v) for v in rect.groups())
    return "%f,%f,%f,%f" % (max(0.0, (x - 1) / width), max(0.0, (y - 1) / height),
                            min(1.0, (x + w + 1) / width), min(1.0, (y + h + 1) / height))


def main():
    program, suite, sample = sys.argv[1], sys.argv[2], sys.argv[3]
    area = label_area(os.path.join(os.path.dirname(sample), "ui", "title.ui"))
    work = tempfile.mkdtemp(prefix="qb_screen_stream_")
    config = os.path.join(work, "GameApp.cfg")
    text = open(sample, encoding="utf-8").read().rstrip()
    if not text.endswith("}"):
        fail("the sample configuration does not end with a dictionary")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text[:-1] + '  .Dbg_Server { .PublishName "test" .Publish 0 .Services {\n'
                  '    .Screen { .Enabled 1 .Params { .MatrixBloques 2 .ComprimirBloques 1 } }\n'
                  '    .RemoteInput { .Enabled 1 } } }\n}\n')
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/")
    run = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", config, "-DbgPort", "0"], env)
    port = int(run.wait_for(r"debug server on 127\.0\.0\.1:(\d+)", "where its debug server listens").group(1))
    run.wait_for(r'entered state "Title"', "that it reached its title", 120)
    states_before = len(re.findall(r"entered state", run.output()))
    shot = os.path.join(work, "screenshot.tga")
    peer = subprocess.run([suite, "--gtest_also_run_disabled_tests", "--gtest_filter=DebugScreenTest.DISABLED_ProgramPeer"],
                          env=dict(os.environ, QOZ_DEBUG_SERVER_PORT=str(port), QOZ_SCREENSHOT=shot, QOZ_MOVING_AREA=area),
                          capture_output=True, text=True, timeout=120)
    report = peer.stdout + peer.stderr
    # The flow's answer to Enter comes within a few frames.
    deadline = time.time() + 30
    while time.time() < deadline and len(re.findall(r"entered state", run.output())) <= states_before:
        time.sleep(0.2)
    status = run.terminate()
    output = run.output()
    print(output)
    print(report)
    if peer.returncode != 0:
        fail("the client process failed", report)
    still = re.search(r"title bytes changed outside the moving area between frames 4 and \d+: (\d+)", report)
    if not still or still.group(1) != "0":
        fail("the title did not stand still outside its label, so the comparison would say nothing", report)
    blink = re.search(r"bytes changed while watched: (\d+)", report)
    if not blink or blink.group(1) == "0":
        fail("the press-a-key label did not blink in the streamed frames", report)
    if "pixels differing from the screenshot outside the moving area: 0 of " not in report:
        fail("the rebuilt frame differs from the program's screenshot", report)
    after = re.findall(r'entered state "([^"]*)"', output)[states_before:]
    if not after:
        fail("the remote Enter took the program nowhere from its title", output)
    print("states entered after the remote Enter: %s" % ", ".join(after))
    if status != 0:
        fail("the program ended with status %d" % status, output)
    if "Sanitizer" in output:
        fail("the sanitizers reported", output)


main()
