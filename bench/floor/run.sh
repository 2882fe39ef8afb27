#!/usr/bin/env bash
# vantile against the fair floor (fair_floor.c): 2,000 pages of about 200 KB
# and 1,500 small tagged MP4 files, each set written afresh (no documents
# beside the inputs) and re-run (every document already there and
# identical). The two programs run in turn, floor then vantile then floor...,
# each in a copy of the inputs of its own, and each ratio is taken pair by
# pair, so that a machine whose speed drifts still gives a fair figure; the
# median of the pairs is printed with its spread.
# Needs: python3. Usage: bench/floor/run.sh [build-dir] [pages] [media] [rounds]
set -euo pipefail
build=${1:-build-bench}
pages=${2:-2000}
media=${3:-1500}
rounds=${4:-7}
root=$(cd "$(dirname "$0")/../.." && pwd)
case $build in /*) ;; *) build=$root/$build ;; esac
vantile=$build/vantile
floor=$build/bench/floor/fair_floor
make_media=$build/bench/embedded/embedded_make_media
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$root/bench/web/generate.py" "$work/pages-vantile" "$pages" >/dev/null
cp -r "$work/pages-vantile" "$work/pages-floor"
mkdir "$work/media-vantile"
"$make_media" "$work/media-vantile" "$media"
cp -r "$work/media-vantile" "$work/media-floor"
export XDG_CACHE_HOME=$work/cache

/usr/bin/python3 - "$work" "$vantile" "$floor" "$rounds" <<'PY'
import glob, os, statistics, subprocess, sys, time
work, vantile, floor, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def timed(cmd, cwd):
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

def clear(d):
    for f in glob.glob(os.path.join(glob.escape(d), "*.nfo")):
        os.remove(f)

print(f"{'':18} {'floor µs/input':>15} {'vantile µs/input':>17} {'floor/vantile':>14} {'(min-max)':>12}")
for kind, pattern in (("pages", "*.html"), ("MP4", "*.mp4")):
    dirs = {who: f"{work}/{'pages' if kind == 'pages' else 'media'}-{who}" for who in ("floor", "vantile")}
    files = sorted(os.path.basename(f) for f in glob.glob(os.path.join(dirs["floor"], pattern)))
    cmds = {"floor": [floor] + files, "vantile": [vantile, "-quiet", "-replace"] + files}
    for mode in ("fresh", "re-run"):
        times = {"floor": [], "vantile": []}
        ratios = []
        for r in range(rounds + 1):  # the first round warms the caches and is not counted
            pair = {}
            for who in (("floor", "vantile") if r % 2 else ("vantile", "floor")):
                if mode == "fresh":
                    clear(dirs[who])
                else:
                    if not glob.glob(os.path.join(glob.escape(dirs[who]), "*.nfo")):
                        subprocess.run(cmds[who], cwd=dirs[who], check=True, stdout=subprocess.DEVNULL)
                pair[who] = timed(cmds[who], dirs[who])
            if r == 0:
                continue
            for who in pair:
                times[who].append(pair[who])
            ratios.append(pair["floor"] / pair["vantile"])
        us = {who: statistics.median(t) / len(files) * 1e6 for who, t in times.items()}
        print(f"{kind + ', ' + mode:18} {us['floor']:15.1f} {us['vantile']:17.1f} "
              f"{statistics.median(ratios):13.2f}x {min(ratios):5.2f}-{max(ratios):.2f}")
PY
