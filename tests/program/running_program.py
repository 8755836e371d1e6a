"""A program run in the background for a program-level test: its output read line by line on a
thread, a line matching a pattern awaited (where the program says it listens), SIGTERM and the wait
for its end. Failures print what the program said and end the test with status 1."""
import own_home  # noqa: F401  (a run started by hand takes a home of its own)
import atexit
import os
import re
import signal
import subprocess
import sys
import threading
import time


def fail(text, output=""):
    print("FAIL: " + text)
    print(output)
    sys.exit(1)


def start_services(program, db, extra=(), seconds=40):
    """quillbrawler_services on free ports of its own (HTTP, game service, directory and time server; other
    runs and a player's own services keep theirs), its state in `db`. The running program, with the ports
    it printed in `port` (HTTP), `game_port`, `ntp_port`, and `game_env(env)`: the environment a game run
    finds these services with in place of the sample settings' ports (the social network's address too)."""
    services = RunningProgram([program, "--db", db, "--port", "0", "--game-port", "0", "--directory-port", "0",
                               "--ntp-port", "0"] + list(extra), dict(os.environ))
    services.port = int(services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", seconds).group(1))
    services.game_port = int(services.wait_for(r"^services game 127\.0\.0\.1:(\d+)", "its game service port",
                                               seconds).group(1))
    services.ntp_port = int(services.wait_for(r"^services ntp 127\.0\.0\.1:(\d+)", "its time server's port",
                                              seconds).group(1))
    services.game_env = lambda env: dict(env, QOZ_SERVICES_PORT=str(services.port),
                                         QOZ_TIME_SERVER_PORT=str(services.ntp_port),
                                         QOZ_SOCIAL_URL="http://127.0.0.1:%d/social" % services.port)
    return services


def start_on_port(argv, env, port, seconds):
    """A program that serves a fixed port another run may hold (other trees' runs of these tests take it
    too): while the port is taken it ends at once and is started again, for at most `seconds`. The running
    program; the caller waits for what it says."""
    deadline = time.time() + seconds
    while True:
        run = RunningProgram(argv, env)
        try:
            run.run.wait(1)
        except subprocess.TimeoutExpired:
            return run
        if time.time() > deadline:
            fail("port %d stayed taken" % port, run.output())
        time.sleep(1)


# Every program a test started: one still running when the test ends (a failure exits at once) is
# killed then, so that no server of a failed test goes on holding its ports and its files.
_STARTED = []


def _kill_leftovers():
    for program in _STARTED:
        if program.run.poll() is None:
            program.run.kill()
            try:
                program.run.wait(10)
            except subprocess.TimeoutExpired:
                pass


atexit.register(_kill_leftovers)


class RunningProgram:
    def __init__(self, argv, env, stdin=None):
        self.run = subprocess.Popen(argv, env=env, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True, encoding="utf-8", errors="replace")
        _STARTED.append(self)
        self.lines = []
        self._pattern = None
        self._match = None
        self._seen = threading.Event()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.run.stdout:
            self.lines.append(line)
            if self._pattern and not self._seen.is_set():
                m = self._pattern.search(line)
                if m:
                    self._match = m
                    self._seen.set()

    def output(self):
        return "".join(self.lines)

    def wait_for(self, pattern, what, seconds=60):
        """The match of the first line that fits the pattern (lines read before the call included)."""
        # A match of an earlier wait must not answer this one.
        self._seen.clear()
        self._pattern = re.compile(pattern)
        for line in list(self.lines):
            m = self._pattern.search(line)
            if m:
                return m
        if not self._seen.wait(seconds):
            self.run.kill()
            fail("the program did not say " + what, self.output())
        return self._match

    def terminate(self, seconds=60):
        """SIGTERM, then the exit status; the program's whole output is read before this returns."""
        self.run.send_signal(signal.SIGTERM)
        return self.wait_end("on SIGTERM", seconds)

    def wait_end(self, why, seconds=60):
        """The exit status of a program that ends by itself (`why`: what ends it); its whole output is read
        before this returns."""
        try:
            status = self.run.wait(seconds)
        except subprocess.TimeoutExpired:
            self.run.kill()
            fail("the program did not end " + why, self.output())
        self._reader.join(10)
        return status

    def udp_ports(self):
        """The local ports of the UDP sockets the program holds now (IPv4 and IPv6)."""
        inodes = set()
        fds = "/proc/%d/fd" % self.run.pid
        for fd in os.listdir(fds):
            try:
                target = os.readlink(os.path.join(fds, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        ports = set()
        for table in ("udp", "udp6"):
            try:
                rows = open("/proc/%d/net/%s" % (self.run.pid, table), encoding="ascii").read().splitlines()[1:]
            except OSError:
                continue
            for row in rows:
                fields = row.split()
                if len(fields) > 9 and fields[9] in inodes:
                    ports.add(int(fields[1].rsplit(":", 1)[1], 16))
        return ports
