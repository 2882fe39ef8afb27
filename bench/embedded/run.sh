#!/usr/bin/env bash
# Reading media tags: vantile over 2,000 small tagged MP4 files, against the
# source alone (embedded_read, no .nfo files written) and two peers, each one
# process over the same files: exiftool -fast -json and a Python loop over
# mutagen. Then peak memory and bytes read on one sparse 1 GiB MP4 whose
# tags follow its media data.
# Needs: hyperfine, libimage-exiftool-perl, python3-mutagen.
# Usage: bench/embedded/run.sh [build-dir] [files]
set -euo pipefail
build=${1:-build-bench}
count=${2:-2000}
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/bench/embedded
vantile=$root/$build/vantile
read=$root/$build/bench/embedded/embedded_read
make_media=$root/$build/bench/embedded/embedded_make_media
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/media"
"$make_media" "$work/media" "$count"
cd "$work/media"
export XDG_CACHE_HOME=$work/cache
echo "$count files, $(du -sh . | cut -f1) in all"

# vantile writes its .nfo files beside the media, so -replace keeps each run
# doing the same work. No comment is an address: nothing is fetched.
files=$(echo episode-*.mp4)
hyperfine -N --warmup 1 --runs 5 --export-json "$work/result.json" \
  -n source "$read $files" \
  -n vantile "$vantile -quiet -replace $files" \
  -n exiftool "exiftool -fast -json $files" \
  -n mutagen "/usr/bin/python3 $here/mutagen_peer.py $files" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
source_kb=$(peak "$read" episode-*.mp4)
vantile_kb=$(peak "$vantile" -quiet -replace episode-*.mp4)
exiftool_kb=$(peak exiftool -fast -json episode-*.mp4)
mutagen_kb=$(peak /usr/bin/python3 "$here/mutagen_peer.py" episode-*.mp4)

/usr/bin/python3 - "$work/result.json" "$count" "$source_kb" "$vantile_kb" "$exiftool_kb" "$mutagen_kb" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
count = int(sys.argv[2])
names = ["source", "vantile", "exiftool", "mutagen"]
peaks = dict(zip(names, sys.argv[3:7]))
print(f"{'':9} {'mean s':>8} {'± s':>6} {'files/s':>9} {'peak RSS':>10}")
for name in names:
    r = results[name]
    print(f"{name:9} {r['mean']:8.3f} {r['stddev']:6.3f} {count / r['mean']:9.0f} {int(peaks[name]) / 1024:8.1f} MB")
print(f"vantile / mutagen speed: {results['mutagen']['mean'] / results['vantile']['mean']:.1f}x")
PY

# One 1 GiB file, the media data a hole, the tags at the end.
"$make_media" "$work" 1 0
big=$work/big.mp4
/usr/bin/python3 - "$work/episode-0001-[id0001].mp4" "$big" <<'PY'
import struct, sys
small = open(sys.argv[1], "rb").read()
ftyp_len = struct.unpack(">I", small[:4])[0]
ftyp, moov = small[:ftyp_len], small[ftyp_len + 8:]  # drop the empty mdat
media = 1 << 30
with open(sys.argv[2], "wb") as f:
    f.write(ftyp + struct.pack(">I", media + 8) + b"mdat")
    f.seek(media, 1)
    f.write(moov)
PY
echo "1 GiB file: $(du -h --apparent-size "$big" | cut -f1) apparent, $(du -h "$big" | cut -f1) on disk"
echo "source:  $("$read" "$big"), peak $(peak "$read" "$big") KB"
echo "vantile: peak $(peak "$vantile" -quiet -replace "$big") KB, wrote: $(cat "${big%.mp4}.nfo" | grep -c '<title>Episode 1</title>') title line"
