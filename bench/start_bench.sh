#!/usr/bin/env bash
# What a search costs besides its folders: brindlewick-cli (default threads,
# and -j1) on an empty folder, and on the deep tree (3,000 levels) net of
# that start, against walk_limit (bench/walk_limit.c) net of its own. Not a
# test: run it by hand on a quiet machine and quote its figures.
#
#   bench/start_bench.sh
#
# BENCH_RUNS rounds (default 40), each running the six commands in turn (in
# an order of its own), so
# that a change in the machine's load weighs on all of them alike; medians.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${BENCH_DIR:-/tmp/brindlewick-bench}
runs=${BENCH_RUNS:-40}
source bench/need_tools.sh python3 gcc
cli=$PWD/build/src/cli/brindlewick-cli
limit=$work/walk_limit
mkdir -p "$work/empty-folder"
if [ ! -x "$limit" ] || [ bench/walk_limit.c -nt "$limit" ]; then
    gcc -O2 -o "$limit" bench/walk_limit.c
fi
[ -f "$work/deep.meta.json" ] || python3 bench/make_tree.py --preset deep --out "$work/deep" >/dev/null
echo "== start and deep (load average $(cut -d" " -f1-3 /proc/loadavg))"
python3 - "$cli" "$limit" "$work" "$runs" <<'PY'
import os, random, statistics, subprocess, sys, time
cli, limit, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
empty, deep = os.path.join(work, "empty-folder"), os.path.join(work, "deep")
tools = {"walk_limit": [limit], "brindlewick-cli": [cli], "brindlewick-cli -j1": [cli, "-j1"]}
times = {(tool, tree): [] for tool in tools for tree in ("empty", "deep")}
order = [(tool, tree) for tool in tools for tree in ("empty", "deep")]
for _ in range(runs):
    random.shuffle(order)  # no command always runs after the same one
    for tool, tree in order:
        start = time.perf_counter()
        subprocess.run(tools[tool] + [empty if tree == "empty" else deep], stdout=subprocess.DEVNULL, check=True)
        times[(tool, tree)].append((time.perf_counter() - start) * 1000)
med = {key: statistics.median(t) for key, t in times.items()}
net = {tool: med[(tool, "deep")] - med[(tool, "empty")] for tool in tools}
print(f"   {'tool':<22}{'empty ms':>10}{'deep ms':>10}{'deep net ms':>13}{'net / walk_limit':>18}")
for tool in tools:
    print(f"   {tool:<22}{med[(tool, 'empty')]:>10.2f}{med[(tool, 'deep')]:>10.2f}{net[tool]:>13.2f}"
          f"{net[tool] / net['walk_limit']:>18.2f}")
print(f"   empty folder, default threads / -j1 = "
      f"{med[('brindlewick-cli', 'empty')] / med[('brindlewick-cli -j1', 'empty')]:.3f}")
PY
