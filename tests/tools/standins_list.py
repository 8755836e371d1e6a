#!/usr/bin/env python3
# standins_list.py <repository root>: the files of engine/ and game/ that say a piece is "not available
# yet" (or record it through NotAvailableYet / gfx's NotAvailable) are exactly those README's
# "Stand-ins that remain" lists. A new stand-in must be listed with its reason; a listed file that no
# longer says so must leave the list.
import os
import re
import sys

SAYS = re.compile(r'not available yet|\bNotAvailableYet\s*\(|\bNotAvailable\s*\(')
SOURCES = ('.c', '.cpp', '.h', '.inl')


def said_in(root):
    found = set()
    for top in ('engine', 'game'):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    if SAYS.search(f.read()):
                        found.add(os.path.relpath(path, root).replace(os.sep, '/'))
    return found


def listed_in(readme):
    """The engine/ and game/ paths each item of the section names before its colon."""
    with open(readme, encoding='utf-8') as f:
        lines = f.read().split('\n')
    try:
        at = lines.index('### Stand-ins that remain')
    except ValueError:
        sys.exit('README.md has no "Stand-ins that remain" section')
    names, item = set(), None
    for line in lines[at + 1:]:
        if line.startswith('#'):
            break
        if line.startswith('- '):
            item = line[2:]
            names.update(re.findall(r'`((?:engine|game)/[^`]+)`', item.split('`:', 1)[0] + '`'))
        elif item is not None and not line.startswith('  '):
            break
    return names


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')
    said = said_in(root)
    listed = listed_in(os.path.join(root, 'README.md'))
    failed = False
    for path in sorted(said - listed):
        print(f'{path}: says "not available yet" but README\'s "Stand-ins that remain" does not list it')
        failed = True
    for path in sorted(listed - said):
        print(f'{path}: listed in README\'s "Stand-ins that remain" but no longer says "not available yet"')
        failed = True
    if failed:
        sys.exit(1)
    print(f'{len(said)} files with stand-ins, all listed')


if __name__ == '__main__':
    main()
