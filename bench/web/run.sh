#!/usr/bin/env bash
# Reading page heads: vantile over 2,000 local pages of about 200 KB, against
# the floor (the first 64 KiB of each file) and a peer (libxml2's HTML parser
# through lxml, one process, stopping at the end of the head).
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

# Every command takes the same file list; vantile writes its .nfo files
# beside the pages, so -replace keeps each run doing the same work.
hyperfine -N --warmup 1 --runs 5 --export-json "$work/result.json" \
  -n floor "$floor $(echo page*.html)" \
  -n vantile "$vantile -quiet -replace $(echo page*.html)" \
  -n lxml "/usr/bin/python3 $here/lxml_peer.py $(echo page*.html)" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
floor_kb=$(peak "$floor" page*.html)
vantile_kb=$(peak "$vantile" -quiet -replace page*.html)
lxml_kb=$(peak /usr/bin/python3 "$here/lxml_peer.py" page*.html)

/usr/bin/python3 - "$work/result.json" "$count" "$floor_kb" "$vantile_kb" "$lxml_kb" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
count = int(sys.argv[2])
peaks = dict(zip(["floor", "vantile", "lxml"], sys.argv[3:6]))
print(f"{'':8} {'mean s':>8} {'± s':>6} {'files/s':>9} {'peak RSS':>10}")
for name in ["floor", "vantile", "lxml"]:
    r = results[name]
    print(f"{name:8} {r['mean']:8.3f} {r['stddev']:6.3f} {count / r['mean']:9.0f} {int(peaks[name]) / 1024:8.1f} MB")
print(f"vantile / lxml speed: {results['lxml']['mean'] / results['vantile']['mean']:.1f}x")
PY
