#!/usr/bin/python3
"""The program serving remote debugging: started with a configuration that asks for a debug server
("Dbg_Server", unpublished: "Publish" 0, so nothing leaves 127.0.0.1) and "-DbgPort 0", it says where it listens (127.0.0.1, a free port); a client in
another process (the com suite's peer) connects, passes the version check and asks for the five
services: "Log" is granted (always there and enabled), "Command", "RemoteInput" and "Screen" are not
(not enabled by this configuration), nor is "Bindings"; SIGTERM ends the run
with status 0. Usage: debug_server_program.py <quillbrawler> <test_com> <GameApp.cfg>"""
import os
import subprocess
import sys
import tempfile

from running_program import RunningProgram, fail


def main():
    program, suite, sample = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="qb_debug_server_")
    config = os.path.join(work, "GameApp.cfg")
    text = open(sample, encoding="utf-8").read().rstrip()
    if not text.endswith("}"):
        fail("the sample configuration does not end with a dictionary")
    with open(config, "w", encoding="utf-8") as out:
        # Published, the server would be announced by multicast on every interface: a test stays on 127.0.0.1.
        out.write(text[:-1] + '  .Dbg_Server { .PublishName "test" .Publish 0 }\n}\n')
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/")
    run = RunningProgram([program, "-headless", "-frames", "20000", "-cfg", config, "-DbgPort", "0"], env)
    port = int(run.wait_for(r"debug server on 127\.0\.0\.1:(\d+)", "where its debug server listens").group(1))
    peer = subprocess.run([suite, "--gtest_also_run_disabled_tests", "--gtest_filter=DebugServerTest.DISABLED_ProgramPeer"],
                          env=dict(os.environ, QOZ_DEBUG_SERVER_PORT=str(port)), capture_output=True,
                          text=True, timeout=60)
    report = peer.stdout + peer.stderr
    mdns = 5353 in run.udp_ports()
    status = run.terminate()
    output = run.output()
    print(output)
    print(report)
    if mdns:
        fail("the program opened the multicast DNS port although \"Publish\" is 0", output)
    if peer.returncode != 0:
        fail("the client process failed", report)
    if "version result: 0\n" not in report:
        fail("the version check did not pass", report)
    for name, granted in (("Log", 1), ("Bindings", 0), ("RemoteInput", 0), ("Screen", 0), ("Command", 0)):
        if "answer %s=%d\n" % (name.lower(), granted) not in report:
            fail("no answer %d for %s" % (granted, name), report)
    if status != 0:
        fail("the program ended with status %d" % status, output)
    if "Sanitizer" in output:
        fail("the sanitizers reported", output)


main()
