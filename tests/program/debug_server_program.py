#!/usr/bin/python3
"""The program serving remote debugging: started with a configuration that asks for a debug server
("Dbg_Server") and "-DbgPort 0", it says where it listens (127.0.0.1, a free port); a client in
another process (the com suite's peer) connects, passes the version check and asks for the five
services: "Log" is granted (always there and enabled), "Command" is not (not enabled by this
configuration), and the other three are not built (each answered "Suscribed" 0); SIGTERM ends the run
with status 0. Usage: debug_server_program.py <quillbrawler> <test_com> <GameApp.cfg>"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading


def fail(text, output=""):
    print("FAIL: " + text)
    print(output)
    sys.exit(1)


def main():
    program, suite, sample = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="qb_debug_server_")
    config = os.path.join(work, "GameApp.cfg")
    text = open(sample, encoding="utf-8").read().rstrip()
    if not text.endswith("}"):
        fail("the sample configuration does not end with a dictionary")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text[:-1] + '  .Dbg_Server { .PublishName "test" }\n}\n')
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/")
    run = subprocess.Popen([program, "-headless", "-frames", "20000", "-cfg", config, "-DbgPort", "0"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, encoding="utf-8",
                           errors="replace")
    lines = []
    found = {}
    seen = threading.Event()

    def read():
        for line in run.stdout:
            lines.append(line)
            m = re.search(r"debug server on 127\.0\.0\.1:(\d+)", line)
            if m:
                found["port"] = int(m.group(1))
                seen.set()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    if not seen.wait(60):
        run.kill()
        fail("the program did not say where its debug server listens", "".join(lines))
    peer = subprocess.run([suite, "--gtest_also_run_disabled_tests", "--gtest_filter=DebugServerTest.DISABLED_ProgramPeer"],
                          env=dict(os.environ, QOZ_DEBUG_SERVER_PORT=str(found["port"])), capture_output=True,
                          text=True, timeout=60)
    report = peer.stdout + peer.stderr
    run.send_signal(signal.SIGTERM)
    try:
        status = run.wait(60)
    except subprocess.TimeoutExpired:
        run.kill()
        fail("the program did not end on SIGTERM", "".join(lines))
    reader.join(5)
    output = "".join(lines)
    print(output)
    print(report)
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
