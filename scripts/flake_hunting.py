"""What scripts/flake-hunt (the suite) and scripts/ctest-hunt (our own tests)
share: their common options, the CPU load the runs go under, the folder that
keeps the output of failing runs, and the summary at the end."""
import os
import shutil
import statistics
import subprocess
from collections import Counter
from contextlib import contextmanager
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Built by `cmake --workflow --preset bench`; spins one thread per argument.
LOAD_GENERATOR = ROOT / "build-bench" / "bench" / "nv_cpu_load"

def add_load_arguments(parser, default_runs):
    parser.add_argument("-n", type=int, default=default_runs, dest="runs")
    parser.add_argument("--load-threads", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--no-load", action="store_true")


def check_load_arguments(parser, options):
    """Refuses what no hunt can run with; call once the build (if any) is done."""
    if options.runs < 1:
        parser.error("RUNS must be at least 1")
    if options.load_threads < 1:
        parser.error("--load-threads must be at least 1")
    if not options.no_load and not os.access(LOAD_GENERATOR, os.X_OK):
        parser.error(f"no load generator at {LOAD_GENERATOR}; build it with: cmake --workflow --preset bench")


@contextmanager
def cpu_load(options):
    """Every CPU kept busy (unless --no-load) while the block runs, and never
    after it, whatever ends it."""
    load = None if options.no_load else subprocess.Popen([str(LOAD_GENERATOR), str(options.load_threads)])
    try:
        yield
    finally:
        if load is not None:
            load.kill()
            load.wait()


def load_text(options):
    if options.no_load:
        return "no load"
    return f"{os.cpu_count()} CPUs loaded by nv_cpu_load with {options.load_threads} spinning threads"


def fresh_folder(path):
    """The folder for the output of failing runs, emptied of an earlier hunt's."""
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


class Tally:
    """What the runs showed: wall times, failing runs, failures by name."""

    def __init__(self):
        self.walls = []
        self.failing_runs = 0
        self.failures = Counter()

    def add(self, wall, failed_names):
        self.walls.append(wall)
        if failed_names:
            self.failing_runs += 1
            self.failures.update(failed_names)

    def print_summary(self, headline, kept, seconds_format, extra_lines=()):
        """Prints the summary; returns the hunt's exit status (0: no run failed)."""
        walls = self.walls
        print(f"{headline}: {self.failing_runs} failing")
        print(f"wall time per run: min {min(walls):{seconds_format}} s, "
              f"median {statistics.median(walls):{seconds_format}} s, max {max(walls):{seconds_format}} s")
        for line in extra_lines:
            print(line)
        for name, count in self.failures.most_common():
            print(f"  {count:5d}  {name}")
        if self.failing_runs:
            print(f"outputs of failing runs: {kept}")
        return 1 if self.failing_runs else 0
