#!/usr/bin/env bash
# -jobs N: files per second over 200 addresses of a loopback server that
# answers each request after 100 ms, at -jobs 1, 4, 8 and 16; the same over
# 200 MP4 files whose comments name pages on that server; and peak memory at
# -jobs 16. Every page is sent with no-store, so every run fetches them all.
# Needs: hyperfine, python3, time.
# Usage: bench/jobs/run.sh [build-dir] [count] [delay-seconds]
set -euo pipefail
build=${1:-build-bench}
count=${2:-200}
delay=${3:-0.1}
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/bench/jobs
vantile=$root/$build/vantile
make_media=$root/$build/bench/embedded/embedded_make_media
work=$(mktemp -d)

/usr/bin/python3 "$here/slow_server.py" "$delay" >"$work/port" &
server=$!
trap 'kill $server; rm -rf "$work"' EXIT
until [ -s "$work/port" ]; do sleep 0.1; done
base="http://127.0.0.1:$(head -1 "$work/port")"

mkdir "$work/web" "$work/media"
urls=()
for i in $(seq 1 "$count"); do urls+=("$base/episode/$i"); done
"$make_media" "$work/media" "$count" 4096 "$base/episode/"
export XDG_CACHE_HOME=$work/cache
echo "$count addresses and $count media files naming one page each; the server answers after ${delay}s"

bench() {  # <label> <dir> <args...>
  local label=$1 dir=$2
  shift 2
  (cd "$dir" && hyperfine -N --runs 3 --export-json "$work/$label.json" \
    -n "jobs 1" "$vantile -quiet -replace -jobs 1 $*" \
    -n "jobs 4" "$vantile -quiet -replace -jobs 4 $*" \
    -n "jobs 8" "$vantile -quiet -replace -jobs 8 $*" \
    -n "jobs 16" "$vantile -quiet -replace -jobs 16 $*" >/dev/null)
}
bench web "$work/web" "${urls[@]}"
(cd "$work/media" && bench media "$work/media" episode-*.mp4)

peak() { (cd "$1" && shift && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1); }
web_kb=$(peak "$work/web" "$vantile" -quiet -replace -jobs 16 "${urls[@]}")
media_kb=$(cd "$work/media" && peak "$work/media" "$vantile" -quiet -replace -jobs 16 episode-*.mp4)

/usr/bin/python3 - "$work" "$count" "$web_kb" "$media_kb" <<'PY'
import json, sys
work, count = sys.argv[1], int(sys.argv[2])
peaks = {"web": int(sys.argv[3]), "media": int(sys.argv[4])}
for label in ("web", "media"):
    results = {r["command"]: r for r in json.load(open(f"{work}/{label}.json"))["results"]}
    one = results["jobs 1"]["mean"]
    print(f"{label}: {'':10} {'wall s':>7} {'± s':>6} {'files/s':>8} {'vs -jobs 1':>10}")
    for name, r in results.items():
        print(f"{label}: {name:10} {r['mean']:7.2f} {r['stddev']:6.2f} {count / r['mean']:8.1f} {one / r['mean']:9.1f}x")
    print(f"{label}: peak RSS at -jobs 16: {peaks[label] / 1024:.1f} MB")
PY
