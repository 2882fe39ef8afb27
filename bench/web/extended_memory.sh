#!/usr/bin/env bash
# Peak memory of vantile with and without -extended on pages built to make
# the extended reading keep as much as it can: a JSON-LD block far over the
# 1 MiB cap, a head of many blocks, a 50 MB page whose date stands only in a
# block at its very end, and one whose title element never ends.
# Usage: bench/web/extended_memory.sh [build-dir]
set -euo pipefail
build=${1:-build-bench}
root=$(cd "$(dirname "$0")/../.." && pwd)
vantile=$root/$build/vantile
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CACHE_HOME=$work/cache

/usr/bin/python3 - <<'PY'
block = '<script type="application/ld+json">{"@type":"Article","headline":"H","x":"%s"}</script>'
dated = ('<script type="application/ld+json">{"@type":"NewsArticle","headline":"Late",'
         '"datePublished":"2024-01-01T00:00:00Z"}</script>')
pages = {
    # one 50 MB block in the head
    "big_block": "<html><head>" + block % ("y" * (50 << 20)) + "</head><body></body></html>",
    # 2,000 blocks of 50 KB: 100 MB of head
    "many_blocks": "<html><head>" + "".join(block % ("z" * (50 << 10)) for _ in range(2000))
                   + "</head><body></body></html>",
    # 50 MB of body, the date only at its end: read 2 MiB past the head, no further
    "long_body": "<html><head><title>T</title></head><body>" + "<p>text</p>" * (5 << 20) + dated
                 + "</body></html>",
    # a title element of 50 MB that never ends
    "endless_title": "<html><head><title>" + "t" * (50 << 20),
}
for name, page in pages.items():
    with open(name + ".html", "w") as f:
        f.write(page)
PY

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
printf '%-15s %10s %10s %14s %14s\n' page size "default" "-extended" "-extended s"
for page in big_block many_blocks long_body endless_title; do
  size=$(du -m "$page.html" | cut -f1)
  plain=$(peak "$vantile" -quiet -replace "$page.html")
  start=$(date +%s.%N)
  ext=$(peak "$vantile" -quiet -replace -extended "$page.html")
  secs=$(echo "$(date +%s.%N) - $start" | bc)
  printf '%-15s %8s MB %7.1f MB %11.1f MB %14.2f\n' "$page" "$size" "$(echo "$plain / 1024" | bc -l)" \
    "$(echo "$ext / 1024" | bc -l)" "$secs"
done
