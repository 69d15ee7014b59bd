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
# points into it, so the moves stay on that volume). Without gio (Debian
# package libglib2.0-bin) the GIO part is left out, and the ratio is to the
# two searches alone.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${BENCH_DIR:-/tmp/brindlewick-bench}/trash
runs=${BENCH_RUNS:-7}

source bench/need_tools.sh hyperfine python3
cli=$PWD/build/src/cli/brindlewick-cli
gio=$(command -v gio || true)
[ -n "$gio" ] || echo "gio is not installed (Debian package libglib2.0-bin): timing without GIO's part"

mkdir -p "$work"
tree=$work/tree
export XDG_DATA_HOME=$work/data
# A fresh tree and an empty Trash: what hyperfine runs before each timed run.
fresh="rm -rf '$tree' '$XDG_DATA_HOME' && mkdir -p '$XDG_DATA_HOME' '$tree' && cd '$tree' && mkdir t{0..199} && mkdir t{0..199}/s{0..98}"
bash -c "$fresh"
found=$("$cli" "$tree" | wc -l)
[ "$found" -eq 20001 ] || { echo "expected 20,001 empty folders (the tree's own folder included), found $found"; exit 1; }
tops=$(printf "'$tree/t%d' " $(seq 0 199))

commands=(-n trash "'$cli' --trash '$tree' >/dev/null"
          -n search "'$cli' '$tree' >/dev/null")
[ -z "$gio" ] || commands+=(-n gio-trash "'$gio' trash $tops")
echo "== 20,000 empty folders, 200 top-most (load average $(cut -d" " -f1-3 /proc/loadavg))"
hyperfine --style none --shell bash --prepare "$fresh" --runs "$runs" --export-json "$work/trash.json" \
    "${commands[@]}" >/dev/null
# Every folder went: the tree's own folder stays, and nothing below it.
"$cli" --trash "$tree" >/dev/null
left=$(find "$tree" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || { echo "brindlewick-cli --trash left $left entries"; exit 1; }

python3 - "$work/trash.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
least = 2 * results["search"] + results.get("gio-trash", 0.0)
print(f"   {'what':<34}{'median ms':>10}")
print(f"   {'brindlewick-cli --trash':<34}{results['trash'] * 1000:>10.1f}")
print(f"   {'brindlewick-cli (search)':<34}{results['search'] * 1000:>10.1f}")
if "gio-trash" in results:
    print(f"   {'gio trash of the 200 folders':<34}{results['gio-trash'] * 1000:>10.1f}")
what = "two searches + gio trash" if "gio-trash" in results else "two searches"
print(f"   --trash / ({what}) = {results['trash'] / least:.2f}")
PY
