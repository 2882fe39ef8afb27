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

# vantile writes its .nfo files beside the media. They are removed before
# each run: replacing a file by rename makes ext4 flush the new file's data
# first (auto_da_alloc), which on a busy disk costs more than all the
# reading; "vantile-replace" shows that case. No comment is an address:
# nothing is fetched.
files=$(echo episode-*.mp4)
hyperfine -N --warmup 1 --runs 5 --export-json "$work/fresh.json" \
  --prepare "find . -name *.nfo -delete" -n vantile "$vantile -quiet -replace $files" >/dev/null
hyperfine -N --warmup 1 --runs 5 --export-json "$work/result.json" \
  -n source "$read $files" \
  -n vantile-replace "$vantile -quiet -replace $files" \
  -n exiftool "exiftool -fast -json $files" \
  -n mutagen "/usr/bin/python3 $here/mutagen_peer.py $files" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
source_kb=$(peak "$read" episode-*.mp4)
vantile_kb=$(peak "$vantile" -quiet -replace episode-*.mp4)
exiftool_kb=$(peak exiftool -fast -json episode-*.mp4)
mutagen_kb=$(peak /usr/bin/python3 "$here/mutagen_peer.py" episode-*.mp4)

/usr/bin/python3 - "$work/result.json" "$work/fresh.json" "$count" "$source_kb" "$vantile_kb" "$exiftool_kb" "$mutagen_kb" <<'PY'
import json, sys
results = {r["command"]: r for f in sys.argv[1:3] for r in json.load(open(f))["results"]}
count = int(sys.argv[3])
names = ["source", "vantile", "vantile-replace", "exiftool", "mutagen"]
peaks = dict(zip(["source", "vantile", "exiftool", "mutagen"], sys.argv[4:8]))
peaks["vantile-replace"] = peaks["vantile"]
# CPU time (user + system) beside wall time: on a shared machine the wall
# time swings with the others' load, the CPU time much less.
print(f"{'':15} {'mean s':>7} {'± s':>6} {'files/s':>8} {'CPU s':>6} {'files/CPU s':>11} {'peak RSS':>9}")
for name in names:
    r = results[name]
    cpu = r["user"] + r["system"]
    print(f"{name:15} {r['mean']:7.3f} {r['stddev']:6.3f} {count / r['mean']:8.0f} {cpu:6.3f} {count / cpu:11.0f}"
          f" {int(peaks[name]) / 1024:6.1f} MB")
m, v = results["mutagen"], results["vantile"]
print(f"vantile / mutagen: {m['mean'] / v['mean']:.1f}x wall, "
      f"{(m['user'] + m['system']) / (v['user'] + v['system']):.1f}x CPU")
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
