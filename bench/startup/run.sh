#!/usr/bin/env bash
# Start-up cost of vantile against /bin/true and a program linked as vantile
# is (libcurl, libcrypto and the TagLib module are loaded only when a run
# needs them). Usage: bench/startup/run.sh [build-dir]
set -euo pipefail
build=${1:-build-bench}
root=$(cd "$(dirname "$0")/../.." && pwd)
vantile=$root/$build/vantile
baseline=$root/$build/bench/startup/startup_baseline
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '<html><head><meta property="og:title" content="Pilot"></head></html>' > "$work/page.html"
cd "$work"
export XDG_CACHE_HOME=$work/cache
hyperfine -N --warmup 20 --runs 300 --export-markdown "$work/result.md" \
  -n true /bin/true \
  -n baseline "$baseline" \
  -n 'vantile (no arguments)' "$vantile" \
  -n 'vantile (one local page)' "$vantile -quiet -replace page.html"
cat "$work/result.md"
echo
echo "ldd $vantile | grep -c curl: $(ldd "$vantile" | grep -c curl || true)"
