#!/usr/bin/python3
"""The program's inspector seen from a debug client: started with the debug server's "Bindings"
service enabled ("-DbgPort 0", not published), the program is inspected by a client in another
process (the com suite's peer) whose own inspector shows the program's attaches (its menu strip,
property inspector and log panels) with the program's file-system root as a mirror; the client fires
the first remote action handler it was given (the log menu's "Clear") and the program answers with
the log panel's attach command; when the client leaves, it gets its own attach back. Usage:
debug_bindings_program.py <quillbrawler> <test_com> <GameApp.cfg>"""
import os
import subprocess
import sys
import tempfile

from running_program import RunningProgram, fail


def main():
    program, suite, sample = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="qb_debug_bindings_")
    config = os.path.join(work, "GameApp.cfg")
    text = open(sample, encoding="utf-8").read().rstrip()
    if not text.endswith("}"):
        fail("the sample configuration does not end with a dictionary")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text[:-1] + '  .Dbg_Server { .PublishName "test" .Publish 0 .Services {\n'
                  '    .Bindings { .Enabled 1 } } }\n}\n')
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/")
    run = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", config, "-DbgPort", "0"], env)
    port = int(run.wait_for(r"debug server on 127\.0\.0\.1:(\d+)", "where its debug server listens").group(1))
    peer = subprocess.run([suite, "--gtest_also_run_disabled_tests",
                           "--gtest_filter=DebugClientBindingsTest.DISABLED_ProgramPeer"],
                          env=dict(os.environ, QOZ_DEBUG_SERVER_PORT=str(port)), capture_output=True, text=True,
                          timeout=120)
    report = peer.stdout + peer.stderr
    status = run.terminate()
    output = run.output()
    print(output)
    print(report)
    if peer.returncode != 0:
        fail("the client process failed", report)
    for line in ("attach DefaultMenuStrip\n", "attach CExpose::DefaultPropertyInspector\n", "attach CExpose::DefaultLog\n",
                 "root is a mirror: 1\n", "cmd CExpose::DefaultLog\n", "own attach back: 1\n"):
        if line not in report:
            fail("the client did not report " + line.strip(), report)
    if status != 0:
        fail("the program ended with status %d" % status, output)
    if "Sanitizer" in output:
        fail("the sanitizers reported", output)


main()
