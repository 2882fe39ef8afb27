#!/usr/bin/env bash
# -art: wall time and peak memory of -sidecar -jobs 8 runs with and without
# -art over 2,000 videos with a picture beside each (linked into place), and
# over 200 videos whose records name thumbnails on a loopback server that
# answers each request after 100 ms. The thumbnails are removed before each
# run, so every -art run places them all.
# Needs: hyperfine, python3, ffmpeg, time.
# Usage: bench/art/run.sh [build-dir] [local-count] [remote-count] [delay-seconds]
set -euo pipefail
build=${1:-build-bench}
local_count=${2:-2000}
remote_count=${3:-200}
delay=${4:-0.1}
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/bench/art
vantile=$root/$build/vantile
work=$(mktemp -d)

# A 640x360 JPEG of some 30 KB, as video sites serve thumbnails.
ffmpeg -loglevel error -f lavfi -i "testsrc2=s=640x360" -frames:v 1 -q:v 3 "$work/picture.jpg"
/usr/bin/python3 "$here/../jobs/slow_server.py" "$delay" "$work/picture.jpg" >"$work/port" &
server=$!
trap 'kill $server; rm -rf "$work"' EXIT
until [ -s "$work/port" ]; do sleep 0.1; done
base="http://127.0.0.1:$(head -1 "$work/port")"

/usr/bin/python3 "$here/make_library.py" "$work/local" "$local_count" --picture "$work/picture.jpg"
/usr/bin/python3 "$here/make_library.py" "$work/remote" "$remote_count" --base "$base"
export XDG_CACHE_HOME=$work/cache
echo "$local_count videos with a $(stat -c %s "$work/picture.jpg")-byte picture beside each;" \
  "$remote_count naming thumbnails on a server answering after ${delay}s"

bench() {  # <label> <dir>
  local label=$1 dir=$2
  (cd "$dir" && hyperfine -N --warmup 1 --runs 5 --prepare "find . -name '*-thumb.*' -delete" \
    --export-json "$work/$label.json" \
    -n "without art" "$vantile -quiet -replace -sidecar -jobs 8 $(ls "$dir" | grep '\.mp4$' | tr '\n' ' ')" \
    -n "with art" "$vantile -quiet -replace -sidecar -art -jobs 8 $(ls "$dir" | grep '\.mp4$' | tr '\n' ' ')" \
    >/dev/null)
}
bench local "$work/local"
bench remote "$work/remote"

peak() {  # <dir> <args...>
  local dir=$1
  shift
  (cd "$dir" && find . -name '*-thumb.*' -delete &&
    /usr/bin/time -f %M "$vantile" -quiet -replace -sidecar -jobs 8 "$@" $(ls | grep '\.mp4$') 2>&1 >/dev/null |
    tail -1)
}
local_plain=$(peak "$work/local")
local_art=$(peak "$work/local" -art)
remote_plain=$(peak "$work/remote")
remote_art=$(peak "$work/remote" -art)
thumbs=$(find "$work/local" "$work/remote" -name '*-thumb.jpg' | wc -l)

/usr/bin/python3 - "$work" "$local_plain" "$local_art" "$remote_plain" "$remote_art" "$thumbs" <<'PY'
import json, sys
work = sys.argv[1]
peaks = {"local": (int(sys.argv[2]), int(sys.argv[3])), "remote": (int(sys.argv[4]), int(sys.argv[5]))}
for label in ("local", "remote"):
    results = {r["command"]: r for r in json.load(open(f"{work}/{label}.json"))["results"]}
    plain = results["without art"]["mean"]
    print(f"{label}: {'':14} {'wall s':>7} {'± s':>6} {'vs without':>10} {'peak RSS MB':>12}")
    for i, (name, r) in enumerate(results.items()):
        print(f"{label}: {name:14} {r['mean']:7.2f} {r['stddev']:6.2f} {r['mean'] / plain:9.2f}x "
              f"{peaks[label][i] / 1024:12.1f}")
print(f"thumbnails placed by the last runs: {sys.argv[6]}")
PY
