#!/usr/bin/env python3
"""A program test run as a person would run it: from a home folder that holds a played profile,
through ctest, or by hand (its test program started alone with a filter). The test must pass
without reading or writing anything under that home.

hermetic_home_program.py <ctest> <test build folder> <test name>
hermetic_home_program.py --by-hand <test program> <gtest filter>
hermetic_home_program.py --by-hand-script <program test script> <its arguments>...
"""
import hashlib
import os
import subprocess
import sys
import tempfile


def snapshot(root):
    seen = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, 'rb') as f:
                seen[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return seen


def main():
    script = sys.argv[1] == '--by-hand-script'
    by_hand = sys.argv[1] == '--by-hand'
    if script:
        program, test = sys.argv[2], os.path.basename(sys.argv[2])
    elif by_hand:
        program, test = sys.argv[2:4]
    else:
        ctest, build, test = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix='qoz-person-') as home:
        save = os.path.join(home, '.local', 'share', 'quillbrawler')
        cache = os.path.join(home, '.cache', 'quillbrawler')
        os.makedirs(save)
        os.makedirs(cache)
        # What a person who played has: the profile and its backup, the settings, a cache file.
        for name, payload in (('profile.dat', b'\x51\x5a\x42played by Scribe' * 40),
                              ('profile.bak', b'\x51\x5a\x42played by Scribe, backup' * 40),
                              ('settings.dat', b'music 0.3 effects 0.8')):
            with open(os.path.join(save, name), 'wb') as f:
                f.write(payload)
        with open(os.path.join(cache, 'extra.pak'), 'wb') as f:
            f.write(b'downloaded content')
        before = snapshot(home)
        env = {k: v for k, v in os.environ.items()
               if k not in ('XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'QOZ_SAVE_DIR', 'QOZ_CACHE_DIR',
                            'QOZ_TEST_HOME')}
        env['HOME'] = home
        if script:
            command = [sys.executable, program] + sys.argv[3:]
        elif by_hand:
            command = [program, '--gtest_filter=' + test]
        else:
            # The outer run already made the tests' folders: its set-up is not run again.
            command = [ctest, '--test-dir', build, '-R', '^%s$' % test, '-FS', 'test_home',
                       '--output-on-failure', '--timeout', '300']
        run = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             timeout=400)
        after = snapshot(home)
        # The script's own home in the temporary folder is gone once it has passed.
        left = [line for line in run.stdout.splitlines() if line.startswith('test home: kept at ')]
        if script and run.returncode == 0 and left:
            print(run.stdout)
            print('hermetic home: %s kept its home after passing' % test)
            return 1
        if run.returncode != 0:
            print(run.stdout)
            print('hermetic home: %s failed when run from a home that holds a played profile' % test)
            return 1
        if after != before:
            for name in sorted(set(before) | set(after)):
                if before.get(name) != after.get(name):
                    state = 'written' if name in before and name in after else ('made' if name in after else 'removed')
                    print('hermetic home: %s %s under the home folder' % (name, state))
            return 1
        if by_hand and '[  PASSED  ] 1 test.' not in run.stdout and '[  SKIPPED ] 1 test' not in run.stdout:
            print(run.stdout)
            print('hermetic home: %s ran no test matching %s' % (program, test))
            return 1
        if not by_hand and not script and '1 tests passed' not in run.stdout and '100% tests passed' not in run.stdout:
            print(run.stdout)
            print('hermetic home: ctest ran no test named %s' % test)
            return 1
        print('hermetic home: %s passed; the %d files under the home folder are as they were' % (test, len(before)))
        return 0


if __name__ == '__main__':
    sys.exit(main())
