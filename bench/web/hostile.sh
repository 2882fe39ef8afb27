#!/usr/bin/env bash
# Pages built to exhaust the head reader: wall time and peak memory of one
# vantile run on each. Local pages with items nested 200,000 deep or side by
# side, heads that run into the bound on bytes read or on records kept, and
# loopback answers: endless chunked heads and a small gzip body that inflates
# to a huge head.
# Usage: bench/web/hostile.sh [build-dir]
set -euo pipefail
build=${1:-build-bench}
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/bench/web
vantile=$root/$build/vantile
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server"; rm -rf "$work"' EXIT

/usr/bin/python3 "$here/hostile.py" pages "$work/pages"
/usr/bin/python3 "$here/hostile.py" serve "$work/port" &
server=$!
while [ ! -f "$work/port" ]; do sleep 0.2; done
base=http://127.0.0.1:$(cat "$work/port")
export XDG_CACHE_HOME=$work/cache
cd "$work/pages"

run() {
  local name=$1
  shift
  local stats outcome
  /usr/bin/time -o "$work/time" -f '%e %M' "$vantile" -quiet -replace "$@" 2>"$work/err" >/dev/null || true
  outcome=$(sed -E 's/^[0-9/]+ [0-9:]+ //; s/^\[error\] [A-Za-z]+: "[^"]*": //' "$work/err" | head -1)
  read -r wall kb <"$work/time"
  printf '%-30s %5s s %7.1f MB  %s\n' "$name" "$wall" "$((kb * 10 / 1024))e-1" "${outcome:-written}"
}

printf '%-30s %7s %10s  %s\n' page "wall" "peak RSS" outcome
for page in deep-div-closed deep-div-open deep-span-closed deep-span-open siblings \
  many-items many-metas many-links long-metas long-text items-then-text; do
  run "$page" "$page.html"
done
for path in endless-short-metas endless-long-metas endless-text items-then-endless-text gzip; do
  run "http $path" "$base/$path"
done
