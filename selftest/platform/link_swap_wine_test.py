#!/usr/bin/env python3
"""A neighbour swaps a link in under the Windows removal, run under wine.

The neighbour is a process of the machine wine runs on: it watches the
folder `sub` of a stale home of ours (inotify), and at the first deletion in
it renames `sub` away and puts a link to an outside folder in its place
(and links to a file and a folder outside were there from the start). A
run of the suite that selects no test then sweeps the temp folder. Whatever
the removal does with the links, what they point to must stay as it was.

Usage: link_swap_wine_test.py WINE SUITE_EXE
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import threading

IN_DELETE = 0x200
FILES = 200
ATTEMPTS = 10

libc = ctypes.CDLL(None, use_errno=True)


def neighbour(watch, home, temp, outside, swapped):
    os.read(watch, 4096)  # the first deletion in sub
    try:
        os.rename(os.path.join(home, "sub"), os.path.join(temp, "away"))
        os.symlink(outside, os.path.join(home, "sub"))
        swapped.append(True)
    except OSError:
        pass  # the removal was done already


def attempt(wine, suite, scratch, number):
    temp = os.path.join(scratch, "temp-%d" % number)
    home = os.path.join(temp, "native_vesk-12345676-2-0-0123456789abcdef")
    outside = os.path.join(scratch, "outside")
    os.makedirs(os.path.join(home, "sub"))
    # Links planted beforehand, which wine does not show as links at all
    # (a link to a file looks like the file): their targets stay as well.
    os.symlink(os.path.join(scratch, "victim"), os.path.join(home, "file-link"))
    os.symlink(outside, os.path.join(home, "folder-link"))
    for i in range(FILES):
        with open(os.path.join(home, "sub", "file-%d" % i), "w") as f:
            f.write("x")
    watch = libc.inotify_init()
    if watch < 0 or libc.inotify_add_watch(watch, os.path.join(home, "sub").encode(), IN_DELETE) < 0:
        raise OSError(ctypes.get_errno(), "inotify")
    swapped = []
    thread = threading.Thread(target=neighbour, args=(watch, home, temp, outside, swapped), daemon=True)
    thread.start()
    # wine takes its temp folder from its own registry unless the Windows
    # side sets it: cmd sets it for the one command.
    windows_suite = "Z:" + suite.replace("/", "\\")
    subprocess.run([wine, "cmd", "/c", "set TMP=Z:%s&& %s zzz" % (temp.replace("/", "\\"), windows_suite)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    thread.join(timeout=10)
    os.close(watch)
    left = len([name for name in os.listdir(outside) if os.path.isfile(os.path.join(outside, name))])
    return bool(swapped), left


def main():
    wine, suite = sys.argv[1], os.path.abspath(sys.argv[2])
    scratch = tempfile.mkdtemp(prefix="nv-link-swap-")
    try:
        outside = os.path.join(scratch, "outside")
        os.makedirs(outside)
        with open(os.path.join(scratch, "victim"), "w") as f:
            f.write("seventeen bytes!!")
        for i in range(FILES):
            with open(os.path.join(outside, "file-%d" % i), "w") as f:
                f.write("precious")
        for number in range(ATTEMPTS):
            swapped, left = attempt(wine, suite, scratch, number)
            victim = os.path.join(scratch, "victim")
            if not os.path.isfile(victim) or open(victim).read() != "seventeen bytes!!":
                print("FAIL: the removal deleted or changed a file through a link to it")
                return 1
            if left != FILES:
                print("FAIL: the removal deleted %d of the outside folder's %d files through the link"
                      % (FILES - left, FILES))
                return 1
            if swapped:
                print("ok: the link swapped in at the first deletion was not followed (attempt %d)" % (number + 1))
                return 0
        print("FAIL: the neighbour never got to swap in %d attempts" % ATTEMPTS)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
