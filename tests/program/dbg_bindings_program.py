#!/usr/bin/python3
"""The console tool on the program's bindings: started with a debug server whose "Bindings" and
"Command" services are enabled and a secret set ("-DbgPort 0", not published), the program is
inspected by quillbrawler_dbg in another process. Without the secret "Bindings" is not granted (exit
3); with it, -objects lists the file-system root and the debug menu's performance screen; -properties
shows the screen hidden in mode 1; -set Mode 3 shows it in mode 3 (the tool lists the object again
and carries the program's log line, and the program prints it); -set Shown false by the object's
number hides it; a "PerfStats" command shows the same object changed. Refused: a mode outside 0-3
(the object keeps its mode, exit 5), a value that does not read, an unknown property or object
(exit 5), bad options (exit 2). "Quit" then ends the program with status 0.
Usage: dbg_bindings_program.py <quillbrawler> <quillbrawler_dbg> <GameApp.cfg>"""
import os
import re
import subprocess
import sys
import tempfile

from running_program import RunningProgram, fail

SECRET = "quill-of-the-day"


def main():
    program, tool, sample = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="qb_dbg_bindings_")
    for folder in ("save", "cache", "home"):
        os.makedirs(os.path.join(work, folder))
    config = os.path.join(work, "GameApp.cfg")
    text = open(sample, encoding="utf-8").read().rstrip()
    if not text.endswith("}"):
        fail("the sample configuration does not end with a dictionary")
    with open(config, "w", encoding="utf-8") as out:
        # "Publish" 0: the multicast announcement would leave 127.0.0.1.
        out.write(text[:-1] + '  .Dbg_Server { .PublishName "test" .Publish 0 .Secret "%s" .Services {\n'
                  '    .Bindings { .Enabled 1 } .Command { .Enabled 1 } } }\n}\n' % SECRET)
    env = dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/", QOZ_CACHE_DIR=os.path.join(work, "cache"),
               XDG_DATA_HOME=os.path.join(work, "home"))
    run = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", config, "-DbgPort", "0"], env)
    found = {}

    def tool_run(*args, secret=True):
        command = [tool, "-host", "127.0.0.1", "-port", found.get("port", "1")]
        if secret:
            command += ["-secret", SECRET]
        done = subprocess.run(command + list(args), capture_output=True, text=True, timeout=60, env=env)
        print("$ quillbrawler_dbg %s -> %d\n%s%s" % (" ".join(args), done.returncode, done.stdout, done.stderr))
        return done

    def expect(done, status, *texts):
        if done.returncode != status:
            fail("the tool ended with %d, not %d" % (done.returncode, status), done.stdout + done.stderr)
        for piece in texts:
            if piece not in done.stdout + done.stderr:
                fail("the tool did not say " + piece, done.stdout + done.stderr)

    try:
        found["port"] = run.wait_for(r"debug server on 127\.0\.0\.1:(\d+)", "where its debug server listens").group(1)
        run.wait_for(r'entered state "Title"', "that it reached its title", 120)

        expect(tool_run("-objects", secret=False), 3, 'does not grant "Bindings"')
        listed = tool_run("-objects")
        expect(listed, 0, "FileSystemRoot\n")
        screen = re.search(r"^#(\d+) DefaultMenuStrip::performancescreen$", listed.stdout, re.M)
        if not screen:
            fail("-objects does not list the performance screen", listed.stdout)
        number = "#" + screen.group(1)

        expect(tool_run("-properties", "PerformanceScreen"), 0, "  shown (bool) = false\n", "  mode (int) = 1\n")
        expect(tool_run("-log", "-set", "PerformanceScreen", "Mode", "3"), 0, "  shown (bool) = true\n",
               "  mode (int) = 3\n", "log gut: PerfStats: the screen shows mode 3\n")
        run.wait_for(r"^PerfStats: the screen shows mode 3$", "that the screen shows mode 3", 30)
        expect(tool_run("-set", number, "Shown", "false"), 0, "  shown (bool) = false\n", "  mode (int) = 3\n")
        run.wait_for(r"^PerfStats: the screen is hidden$", "that the screen is hidden", 30)

        # The property is the object's own state: the console command changes what the bindings read.
        expect(tool_run("PerfStats", ".Mode", "2"), 0, "PerfStats: mode 2")
        expect(tool_run("-properties", number), 0, "  shown (bool) = true\n", "  mode (int) = 2\n")

        expect(tool_run("-set", "PerformanceScreen", "Mode", "9"), 5, "kept mode = 2 (asked 9)", "  mode (int) = 2\n")
        run.wait_for(r"PerfStats: mode 9 refused \(the modes are 0 to 3\)", "that mode 9 was refused", 30)
        for args, said in ((("-set", "PerformanceScreen", "Mode", "two"), '"two" is not a value of the int property'),
                           (("-set", "PerformanceScreen", "Shown", "maybe"), "(true or false)"),
                           (("-set", "PerformanceScreen", "Speed", "1"), 'no property "Speed" on '
                                                                         "DefaultMenuStrip::performancescreen "
                                                                         "(its properties: shown, mode)"),
                           (("-set", "FileSystemRoot", "Name", "x"), "(its properties: none)"),
                           (("-properties", "Nothing"), 'no bound object "Nothing"'),
                           (("-properties", "#999999"), "no bound object #999999")):
            expect(tool_run(*args), 5, said)
        expect(tool_run("-set", "PerformanceScreen", "Mode"), 2, "-set needs an object, a property and a value")
        expect(tool_run("-objects", "help"), 2, "take no command line")
        expect(tool_run("-properties", number), 0, "  mode (int) = 2\n")

        expect(tool_run("Quit"), 0)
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
