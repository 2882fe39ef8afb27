#!/usr/bin/env bash
# Reading Matroska tags: vantile over 2,000 small tagged WebM files (copies of
# the test fixture with their own titles and dates), against the source alone
# (embedded_read), the same source over as many MP4 files, ffprobe
# -show_format (one process per file, as it takes one input) and exiftool
# -fast (one process for all). Then peak memory and bytes read on a sparse
# 1 GiB Matroska file whose tags follow its cluster.
# Needs: hyperfine, ffmpeg, libimage-exiftool-perl, time.
# Usage: bench/matroska/run.sh [build-dir] [files] [ffprobe sample]
set -euo pipefail
build=${1:-build-bench}
count=${2:-2000}
root=$(cd "$(dirname "$0")/../.." && pwd)
vantile=$root/$build/vantile
read=$root/$build/bench/embedded/embedded_read
make_mp4=$root/$build/bench/embedded/embedded_make_media
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/webm" "$work/mp4"
/usr/bin/python3 "$root/bench/matroska/make_media.py" "$root/tests/fixtures/media/pilot [ab12].webm" \
  "$work/webm" "$count" "$work/big.mkv"
"$make_mp4" "$work/mp4" "$count"
mp4s=$(echo "$work"/mp4/episode-*.mp4)
cd "$work/webm"
export XDG_CACHE_HOME=$work/cache
echo "$count WebM files, $(du -sh . | cut -f1) in all"

files=$(echo episode-*.webm)
hyperfine -N --warmup 1 --runs 3 --export-json "$work/result.json" \
  --prepare "find . -name *.nfo -delete" -n vantile "$vantile -quiet -replace $files" \
  -n source "$read $files" \
  -n source-mp4 "$read $mp4s" \
  -n exiftool "exiftool -fast -json $files" >/dev/null
# ffprobe starts a process per file, at a cost of tens of milliseconds (far
# more on a loaded machine): one run over the first $sample files.
sample=${3:-100}
hyperfine --warmup 0 --runs 1 --export-json "$work/ffprobe.json" \
  -n ffprobe "for f in \$(ls episode-*.webm | head -n $sample); do ffprobe -v quiet -show_format \"\$f\"; done >/dev/null" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
vantile_kb=$(peak "$vantile" -quiet -replace episode-*.webm)
source_kb=$(peak "$read" episode-*.webm)
mp4_kb=$(peak "$read" $mp4s)
exiftool_kb=$(peak exiftool -fast -json episode-*.webm)
ffprobe_kb=$(peak ffprobe -v quiet -show_format episode-0001.webm)

/usr/bin/python3 - "$work/result.json" "$work/ffprobe.json" "$count" "$vantile_kb" "$source_kb" "$mp4_kb" \
  "$exiftool_kb" "$ffprobe_kb" "$sample" <<'PY'
import json, sys
results = {r["command"]: r for f in sys.argv[1:3] for r in json.load(open(f))["results"]}
count = int(sys.argv[3])
sample = int(sys.argv[9])
names = ["vantile", "source", "source-mp4", "exiftool", "ffprobe"]
peaks = dict(zip(names, sys.argv[4:9]))
print(f"{'':12} {'mean s':>7} {'files/s':>8} {'CPU s':>6} {'files/CPU s':>11} {'peak RSS':>9}")
for name in names:
    r = results[name]
    cpu = r["user"] + r["system"]
    n = sample if name == "ffprobe" else count
    note = f" ({n} files; peak per process)" if name == "ffprobe" else ""
    print(f"{name:12} {r['mean']:7.3f} {n / r['mean']:8.0f} {cpu:6.3f} {n / cpu:11.0f}"
          f" {int(peaks[name]) / 1024:6.1f} MB{note}")
v, f, m = results["vantile"], results["ffprobe"], results["source-mp4"]
s = results["source"]
print(f"vantile / ffprobe: {f['mean'] / sample / (v['mean'] / count):.1f}x files/s; source WebM / source MP4: {m['mean'] / s['mean']:.2f} of the MP4 rate")
PY

big=$work/big.mkv
echo "1 GiB file: $(du -h --apparent-size "$big" | cut -f1) apparent, $(du -h "$big" | cut -f1) on disk"
echo "source:  $("$read" "$big"), peak $(peak "$read" "$big") KB"
echo "vantile: peak $(peak "$vantile" -quiet -replace "$big") KB, title line: $(grep -c '<title>Big Title</title>' "${big%.mkv}.nfo")"
