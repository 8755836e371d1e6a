#!/usr/bin/python3
"""The remote console against the program: started with a debug server whose "Command" service is
enabled and a secret set ("-DbgPort 0"), the program is driven by quillbrawler_dbg in another
process: without the secret "Command" is not granted (exit 3); with it, "help" lists every command,
"SetState" enters a state of the sample flow (the program prints it), "SetSettings" merges (and
refuses a value of another type), and "Quit" ends the program with status 0. Bad options end the
tool with 2, a port where nothing listens with 1.
Usage: dbg_console_program.py <quillbrawler> <quillbrawler_dbg> <GameApp.cfg>"""
import os
import socket
import subprocess
import sys
import tempfile

from running_program import RunningProgram, fail

SECRET = "ink-and-quills"
COMMANDS = ("MemoryLog", "TestRes", "SetState", "RaiseAction", "SetSettings", "SetStateCombo", "Quit", "Exit")


def main():
    program, tool, sample = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="qb_dbg_console_")
    config = os.path.join(work, "GameApp.cfg")
    text = open(sample, encoding="utf-8").read().rstrip()
    if not text.endswith("}"):
        fail("the sample configuration does not end with a dictionary")
    with open(config, "w", encoding="utf-8") as out:
        # "Publish" 0: the multicast announcement would leave 127.0.0.1.
        out.write(text[:-1] + '  .Dbg_Server { .PublishName "test" .Publish 0 .Secret "%s" '
                  '.Services { .Command { .Enabled 1 } } }\n}\n' % SECRET)
    env = dict(os.environ, QOZ_SAVE_DIR=work + "/")
    run = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", config, "-DbgPort", "0"], env)
    found = {}

    def tool_run(*args, secret=True):
        command = [tool, "-host", "127.0.0.1", "-port", found.get("port", "1")]
        if secret:
            command += ["-secret", SECRET]
        done = subprocess.run(command + list(args), capture_output=True, text=True, timeout=60)
        print("$ quillbrawler_dbg %s -> %d\n%s%s" % (" ".join(args), done.returncode, done.stdout, done.stderr))
        return done

    try:
        found["port"] = run.wait_for(r"debug server on 127\.0\.0\.1:(\d+)", "where its debug server listens").group(1)
        run.wait_for(r'entered state "Title"', "that it reached its title", 120)

        bad = subprocess.run([tool, "-port", "x", "help"], capture_output=True, text=True, timeout=30)
        if bad.returncode != 2:
            fail("bad options ended with %d, not 2" % bad.returncode, bad.stderr)
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        free = str(closed.getsockname()[1])
        closed.close()
        nobody = subprocess.run([tool, "-host", "127.0.0.1", "-port", free, "help"], capture_output=True, text=True,
                                timeout=60)
        if nobody.returncode != 1:
            fail("a port where nothing listens ended with %d, not 1" % nobody.returncode, nobody.stderr)

        if 5353 in run.udp_ports():
            fail("the program opened the multicast DNS port although \"Publish\" is 0", run.output())

        refused = tool_run("help", secret=False)
        if refused.returncode != 3:
            fail("without the secret \"Command\" was granted (exit %d)" % refused.returncode)

        helped = tool_run("-log", "help")
        if helped.returncode != 0 or "Tittle: Available Commands:\n" not in helped.stdout:
            fail("help did not answer", helped.stdout + helped.stderr)
        for name in ("help",) + COMMANDS:
            if "Normal:     %s\n" % name not in helped.stdout:
                fail("help does not list %s" % name, helped.stdout)
        usage = tool_run("help", "SetState")
        if "Tittle: > Help for command 'SetState'.\n" not in usage.stdout or "Normal: Set the State\n" not in usage.stdout:
            fail("the help of SetState is missing", usage.stdout)

        state = tool_run("SetState", "MainMenu")
        if state.returncode != 0:
            fail("SetState was not answered", state.stderr)
        # The flow prints a state's name as the string table first met it.
        run.wait_for(r'(?i)^quillbrawler: entered state "mainmenu"$', "that SetState entered the state", 30)

        merged = tool_run("SetSettings", ".data", "{", ".DbgConsoleProbe", "7", "}")
        if "Normal: Settings merged!\n" not in merged.stdout:
            fail("SetSettings did not merge", merged.stdout + merged.stderr)
        other = tool_run("SetSettings", ".data", "{", ".DbgConsoleProbe", '"seven"', "}")
        if "Error: Error merging settings\n" not in other.stdout:
            fail("a setting of another type was merged", other.stdout + other.stderr)
        missing = tool_run("SetSettings")
        if "Error: data not found\n" not in missing.stdout:
            fail("SetSettings without data did not say so", missing.stdout)

        quit_run = tool_run("Quit")
        if quit_run.returncode != 0:
            fail("Quit was not answered", quit_run.stderr)
        status = run.wait_end("on Quit")
    finally:
        if run.run.poll() is None:
            run.run.kill()
    output = run.output()
    print(output)
    if status != 0:
        fail("the program ended with status %d" % status, output)
    if "Sanitizer" in output:
        fail("the sanitizers reported", output)


main()
