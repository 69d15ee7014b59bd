#!/usr/bin/env bash
# Benchmark of brindlewick-cli against find, fd and rmlint on generated trees,
# with walk_limit (bench/walk_limit.c: openat plus raw getdents64, one thread,
# nothing else) as the yardstick: each tool's ratio is its median over
# walk_limit's. Not a test: run it by hand on a quiet machine and quote its
# figures.
#
#   bench/cli_bench.sh [--cold] [PRESET...]   presets: small medium large deep wide
#
# --cold drops the page cache (and the kernel's caches of folders and inodes)
# before every timed run, so that each tool reads the tree from the disk, as
# the first search of a disk does. It needs root (it writes
# /proc/sys/vm/drop_caches); without it the benchmark says why and stops.
# Cold runs take seconds each: BENCH_RUNS defaults to 3 there.
#
# Trees are made once with bench/make_tree.py under $BENCH_DIR (default
# /tmp/brindlewick-bench) and reused; the generator also writes the expected
# answer, and the benchmark first checks brindlewick-cli against it.
set -euo pipefail
cd "$(dirname "$0")/.."
cold=0
presets=()
for arg in "$@"; do
    case $arg in
    --cold) cold=1 ;;
    *) presets+=("$arg") ;;
    esac
done
((${#presets[@]})) || presets=(small medium large deep wide)
work=${BENCH_DIR:-/tmp/brindlewick-bench}
runs=${BENCH_RUNS:-5}
# What hyperfine runs before each timed run: nothing when warm (the warm-up
# runs fill the cache); on --cold, a sync and a drop of every cache.
prepare=(--warmup 2)
if ((cold)); then
    if [ "$(id -u)" -ne 0 ]; then
        echo "--cold: cannot drop the page cache: writing /proc/sys/vm/drop_caches needs root (run it as root or with sudo)" >&2
        exit 2
    fi
    if ! (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
        echo "--cold: cannot drop the page cache: /proc/sys/vm/drop_caches is not writable here (a container without that right?)" >&2
        exit 2
    fi
    runs=${BENCH_RUNS:-3}
    prepare=(--prepare "sync; echo 3 >/proc/sys/vm/drop_caches")
fi

source bench/need_tools.sh hyperfine fd-find rmlint time python3 gcc
cli=$PWD/build/src/cli/brindlewick-cli
mkdir -p "$work"
limit=$work/walk_limit
if [ ! -x "$limit" ] || [ bench/walk_limit.c -nt "$limit" ]; then
    gcc -O2 -o "$limit" bench/walk_limit.c
fi

for preset in "${presets[@]}"; do
    tree=$work/$preset
    if [ ! -f "$tree.meta.json" ]; then
        echo "== making the $preset tree"
        python3 bench/make_tree.py --preset "$preset" --out "$tree" >/dev/null
    fi
    echo "== $preset$( ((cold)) && echo ", cold: caches dropped before each run") (load average $(cut -d" " -f1-3 /proc/loadavg)): $(python3 -c "import json,sys; m=json.load(open(sys.argv[1])); print(m['entries'], 'entries,', m['dirs'], 'folders')" "$tree.meta.json")"

    # Correctness first: the full rule, with and without invisible folders.
    "$cli" "$tree" | sort >"$work/out.txt"
    sort "$tree.expected.txt" | cmp -s - "$work/out.txt" || { echo "brindlewick-cli disagrees with $tree.expected.txt"; exit 1; }
    "$cli" -H "$tree" | sort >"$work/out.txt"
    sort "$tree.expected-H.txt" | cmp -s - "$work/out.txt" || { echo "brindlewick-cli -H disagrees with $tree.expected-H.txt"; exit 1; }
    # The walk with listing threads gives what the single-thread walk gives, in its order.
    cmp -s <("$cli" "$tree") <("$cli" -j1 "$tree") || { echo "brindlewick-cli and brindlewick-cli -j1 disagree"; exit 1; }
    echo "   brindlewick-cli matches the expected $(wc -l <"$tree.expected.txt") empty folders (and with -H)"

    hyperfine --style none "${prepare[@]}" --runs "$runs" --ignore-failure --export-json "$work/$preset.json" \
        -n walk_limit "'$limit' '$tree' >/dev/null" \
        -n brindlewick-cli "'$cli' '$tree' >/dev/null" \
        -n brindlewick-cli-j1 "'$cli' -j1 '$tree' >/dev/null" \
        -n find "find '$tree' -type d -empty >/dev/null" \
        -n fd "fdfind --type empty --type directory --hidden --no-ignore . '$tree' >/dev/null" \
        -n rmlint "cd '$work' && rmlint -T emptydirs --no-backup '$tree' -o csv:'$work/rmlint.csv' >/dev/null" \
        >/dev/null

    for tool in walk_limit brindlewick-cli brindlewick-cli-j1 find fd rmlint; do
        case $tool in
        walk_limit) cmd=("$limit" "$tree") ;;
        brindlewick-cli) cmd=("$cli" "$tree") ;;
        brindlewick-cli-j1) cmd=("$cli" -j1 "$tree") ;;
        find) cmd=(find "$tree" -type d -empty) ;;
        fd) cmd=(fdfind --type empty --type directory --hidden --no-ignore . "$tree") ;;
        rmlint) cmd=(rmlint -T emptydirs --no-backup "$tree" -o "csv:$work/rmlint.csv") ;;
        esac
        (cd "$work" && /usr/bin/time -f "%M" -o "$work/$tool.rss" "${cmd[@]}" >/dev/null 2>&1) || true
    done

    python3 - "$work" "$preset" <<'PY'
import json, sys
work, preset = sys.argv[1], sys.argv[2]
results = {r["command"]: r for r in json.load(open(f"{work}/{preset}.json"))["results"]}
base = results["walk_limit"]["median"]
print(f"   {'tool':<20}{'median s':>10}{'ratio to walk_limit':>21}{'peak RSS MB':>13}")
for tool in ("walk_limit", "brindlewick-cli", "brindlewick-cli-j1", "find", "fd", "rmlint"):
    median = results[tool]["median"]
    rss = int(open(f"{work}/{tool}.rss").read().split()[-1]) / 1024
    print(f"   {tool:<20}{median:>10.3f}{median / base:>21.2f}{rss:>13.1f}")
print(f"   brindlewick-cli / fd = {results['brindlewick-cli']['median'] / results['fd']['median']:.2f}")
PY
done
