#!/usr/bin/env bash
# Times `brindlewick-cli --trash` on 20,000 empty folders (200 top-most, each
# holding 99 empty folders) against the least it must do: its own search of
# the same tree twice (the search, and the re-check of every folder at the
# moment it is moved) plus `gio trash` of the same 200 folders in one process
# (GIO's own move into the Trash, as a reference). Not a test: run it by hand
# on a quiet machine and quote its figures.
#
#   bench/trash_bench.sh
#
# Every run gets a fresh tree under $BENCH_DIR (default
# /tmp/brindlewick-bench/trash) and an empty Trash there ($XDG_DATA_HOME
# points into it, so the moves stay on that volume). BENCH_RUNS rounds
# (default 9), each timing the three commands in turn. Without gio (Debian
# package libglib2.0-bin) the GIO part is left out, and the ratio is to the
# two searches alone.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${BENCH_DIR:-/tmp/brindlewick-bench}/trash
runs=${BENCH_RUNS:-9}

source bench/need_tools.sh python3
cli=$PWD/build/src/cli/brindlewick-cli
gio=$(command -v gio || true)
[ -n "$gio" ] || echo "gio is not installed (Debian package libglib2.0-bin): timing without GIO's part"

mkdir -p "$work"
export XDG_DATA_HOME=$work/data
echo "== 20,000 empty folders, 200 top-most (load average $(cut -d" " -f1-3 /proc/loadavg))"
# The three are timed in turns, one run of each per round, so that a change
# in the machine's load weighs on all three alike; each gets a fresh tree and
# an empty Trash, made before its clock starts.
python3 - "$cli" "$gio" "$work" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time
cli, gio, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
tree, data = os.path.join(work, "tree"), os.environ["XDG_DATA_HOME"]
tops = [os.path.join(tree, f"t{t}") for t in range(200)]

def fresh():
    for p in (tree, data):
        shutil.rmtree(p, ignore_errors=True)
    os.makedirs(data)
    for top in tops:
        os.makedirs(top)
        for s in range(99):
            os.mkdir(os.path.join(top, f"s{s}"))

def timed(argv):
    fresh()
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start

fresh()
found = subprocess.run([cli, tree], capture_output=True, check=True).stdout.count(b"\n")
if found != 20001:
    sys.exit(f"expected 20,001 empty folders (the tree's own folder included), found {found}")
commands = {"trash": [cli, "--trash", tree], "search": [cli, tree]}
if gio:
    commands["gio-trash"] = [gio, "trash", *tops]
times = {name: [] for name in commands}
for name, argv in commands.items():  # one unmeasured run of each
    timed(argv)
for _ in range(runs):
    for name, argv in commands.items():
        times[name].append(timed(argv))
# Every folder went: the tree's own folder stays, and nothing below it.
fresh()
subprocess.run([cli, "--trash", tree], stdout=subprocess.DEVNULL, check=True)
left = sum(len(dirs) + len(files) for _, dirs, files in os.walk(tree))
if left:
    sys.exit(f"brindlewick-cli --trash left {left} entries")

results = {name: statistics.median(t) for name, t in times.items()}
least = 2 * results["search"] + results.get("gio-trash", 0.0)
print(f"   {'what':<34}{'median ms':>10}")
print(f"   {'brindlewick-cli --trash':<34}{results['trash'] * 1000:>10.1f}")
print(f"   {'brindlewick-cli (search)':<34}{results['search'] * 1000:>10.1f}")
if "gio-trash" in results:
    print(f"   {'gio trash of the 200 folders':<34}{results['gio-trash'] * 1000:>10.1f}")
what = "two searches + gio trash" if "gio-trash" in results else "two searches"
print(f"   --trash / ({what}) = {results['trash'] / least:.2f}")
# The same ratio round by round, for how far the load moved it.
rounds = [t / (2 * s + g) for t, s, g in zip(times["trash"], times["search"],
                                               times.get("gio-trash", [0.0] * runs))]
print(f"   per round: {' '.join(f'{r:.2f}' for r in rounds)}")
PY
