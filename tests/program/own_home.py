"""A program test started by hand (python3 tests/program/<test>.py ...) would otherwise run the game with
its caller's home and data folders: the save, settings and metrics it writes would land in the person's own
files. A runner that gives a test its folders (ctest, scripts/test) says so in QOZ_TEST_HOME; any other run
takes a fresh home in the temporary folder, with its data, cache and settings folders inside it (the game's
save and cache folders follow them). The home is removed at the end when the test passed, and kept and
named when it failed. Folders the caller names for the game itself (QOZ_SAVE_DIR, QOZ_CACHE_DIR) are kept,
as the suites' own runner keeps them. Imported for its effect, before any program is started."""
import atexit
import os
import shutil
import sys
import tempfile


def _take_own_home():
    if os.environ.get("QOZ_TEST_HOME"):
        return
    try:
        home = tempfile.mkdtemp(prefix="qoz-test-home-")
    except OSError as error:
        print("test home: no folder of its own could be made (%s); the run stops" % error)
        sys.exit(2)
    for variable, sub in (("HOME", ""), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                          ("XDG_CONFIG_HOME", "config")):
        folder = os.path.join(home, sub) if sub else home
        os.makedirs(folder, exist_ok=True)
        os.environ[variable] = folder
    os.environ["QOZ_TEST_HOME"] = home
    status = {"code": 0}
    exit_now = sys.exit

    def keep_status(code=0):
        status["code"] = code
        exit_now(code)

    sys.exit = keep_status
    report = sys.excepthook

    def keep_failure(*failure):
        status["code"] = 1
        report(*failure)

    sys.excepthook = keep_failure

    def end():
        if status["code"] in (0, None):
            shutil.rmtree(home, ignore_errors=True)
        else:
            print("test home: kept at " + home)

    atexit.register(end)


_take_own_home()
