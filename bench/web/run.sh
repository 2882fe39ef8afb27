#!/usr/bin/env bash
# Reading page heads: vantile over 2,000 local pages of about 200 KB, against
# the floor (the first 64 KiB of each file) and a peer (libxml2's HTML parser
# through lxml, one process, stopping at the end of the head); and vantile
# -extended, which also reads JSON-LD and the title element and cleans values.
# Usage: bench/web/run.sh [build-dir] [pages]
set -euo pipefail
build=${1:-build-bench}
count=${2:-2000}
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/bench/web
vantile=$root/$build/vantile
floor=$root/$build/bench/web/web_read_floor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/generate.py" "$work/pages" "$count"
cd "$work/pages"
export XDG_CACHE_HOME=$work/cache
echo "$count pages, $(du -sh . | cut -f1) in all"

# Every command takes the same file list. vantile writes its .nfo files
# beside the pages; "vantile" replaces the documents of the previous run
# (-replace), "vantile, new files" starts each run without them, which shows
# what replacing an existing file costs on this file system.
files=$(echo page*.html)
hyperfine -N --warmup 1 --runs 5 --export-json "$work/result.json" \
  --prepare true --prepare true --prepare "find . -name *.nfo -delete" --prepare true --prepare true \
  -n floor "$floor $files" \
  -n vantile "$vantile -quiet -replace $files" \
  -n "vantile, new files" "$vantile -quiet -replace $files" \
  -n "vantile -extended" "$vantile -quiet -replace -extended $files" \
  -n lxml "/usr/bin/python3 $here/lxml_peer.py $files" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
floor_kb=$(peak "$floor" page*.html)
vantile_kb=$(peak "$vantile" -quiet -replace page*.html)
extended_kb=$(peak "$vantile" -quiet -replace -extended page*.html)
lxml_kb=$(peak /usr/bin/python3 "$here/lxml_peer.py" page*.html)

/usr/bin/python3 - "$work/result.json" "$count" "$floor_kb" "$vantile_kb" "$vantile_kb" "$extended_kb" "$lxml_kb" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
count = int(sys.argv[2])
names = ["floor", "vantile", "vantile, new files", "vantile -extended", "lxml"]
peaks = dict(zip(names, sys.argv[3:8]))
print(f"{'':20} {'wall s':>7} {'± s':>6} {'min s':>6} {'files/s':>8} {'CPU s':>6} {'files/CPU s':>11} {'peak RSS':>9}")
for name in names:
    r = results[name]
    cpu = r["user"] + r["system"]
    print(f"{name:20} {r['mean']:7.3f} {r['stddev']:6.3f} {r['min']:6.3f} {count / r['mean']:8.0f}"
          f" {cpu:6.3f} {count / cpu:11.0f} {int(peaks[name]) / 1024:7.1f} MB")
print(f"vantile -extended / vantile: {results['vantile']['mean'] / results['vantile -extended']['mean']:.2f}x files/s")
for name in names[1:4]:
    print(f"{name} / lxml: {results['lxml']['mean'] / results[name]['mean']:.1f}x by wall time, "
          f"{(results['lxml']['user'] + results['lxml']['system']) / (results[name]['user'] + results[name]['system']):.1f}x by CPU time")
PY
