#!/usr/bin/env bash
# -sidecar over a folder of downloads: 2,000 MP4 files tagged as a download
# tool tags them, each beside a record of about 300 KB (mostly its formats
# array), offline, at -jobs 1; against the same run without -sidecar (tags
# alone). Files per second and peak RSS for each, then the peak RSS of one
# 30 MB record, and the JSON readers compared on one record
# (sidecar_parse: RapidJSON's in-place SAX reader against simdjson's
# on-demand one).
# Needs: hyperfine, time, python3, libsimdjson-dev (for sidecar_parse).
# Usage: bench/sidecar/run.sh [build-dir] [files] [record KiB]
set -euo pipefail
build=${1:-build-bench}
count=${2:-2000}
kb=${3:-300}
root=$(cd "$(dirname "$0")/../.." && pwd)
vantile=$root/$build/vantile
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/d" "$work/big"
/usr/bin/python3 "$root/bench/sidecar/make_downloads.py" "$root/tests/fixtures/media/series.mp4" "$work/d" \
  "$count" "$kb" "$work/big/big.info.json" 30
cp "$root/tests/fixtures/media/series.mp4" "$work/big/big.mp4"
cd "$work/d"
export XDG_CACHE_HOME=$work/cache
echo "$count MP4 files with records, $(du -sh . | cut -f1) in all; the records $(cat ./*.info.json | wc -c) bytes"
# Warm the page cache, as for a library read twice.
cat ./* >/dev/null

hyperfine -N --warmup 1 --runs 3 --export-json "$work/result.json" \
  -n sidecar "$vantile -quiet -replace -sidecar $(echo episode-*.mp4)" \
  -n tags "$vantile -quiet -replace $(echo episode-*.mp4)" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
sidecar_kb=$(peak "$vantile" -quiet -replace -sidecar episode-*.mp4)
tags_kb=$(peak "$vantile" -quiet -replace episode-*.mp4)
big_kb=$(cd "$work/big" && peak "$vantile" -quiet -replace -sidecar big.mp4)
big_tags_kb=$(cd "$work/big" && peak "$vantile" -quiet -replace big.mp4)
big_size=$(stat -c %s "$work/big/big.info.json")

/usr/bin/python3 - "$work/result.json" "$count" "$sidecar_kb" "$tags_kb" "$big_kb" "$big_tags_kb" "$big_size" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
count = int(sys.argv[2])
peaks = {"sidecar": sys.argv[3], "tags": sys.argv[4]}
# On a machine others share, CPU time says more than the wall clock.
print(f"{'':8} {'mean s':>7} {'files/s':>8} {'CPU s':>6} {'files/CPU s':>11} {'peak RSS':>9}")
for name in ("sidecar", "tags"):
    r = results[name]
    cpu = r["user"] + r["system"]
    print(f"{name:8} {r['mean']:7.3f} {count / r['mean']:8.0f} {cpu:6.3f} {count / cpu:11.0f} "
          f"{int(peaks[name]) // 1024:6d} MB")
print(f"one {int(sys.argv[7]) / 1e6:.1f} MB record: peak RSS {int(sys.argv[5]) // 1024} MB "
      f"(the same file without -sidecar: {int(sys.argv[6]) // 1024} MB)")
PY

parse=$root/$build/bench/sidecar/sidecar_parse
if [ -x "$parse" ]; then
  "$parse" --benchmark_counters_tabular=true "--record=$work/d/episode-0001.info.json"
fi
