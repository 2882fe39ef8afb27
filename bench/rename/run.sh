#!/usr/bin/env bash
# -rename on an ext4 file system (a loop image: syncs cost what they cost on
# a disk, unlike tmpfs): -recursive -tvshow -sidecar over 3,000 videos in 30
# folders and over N and 2N videos in one folder, each video beside its
# record, with -rename against the same run without it; the median of 5
# runs, each on a fresh copy. Then the fsync/fdatasync and getdents64 calls
# per renamed group (strace -c) of the 30-folder run.
# Needs: root (mount), strace, python3. Usage:
#   bench/rename/run.sh [vantile] [N] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
vantile=$(realpath "${1:-$root/build/vantile}")
n=${2:-4000}
runs=${3:-5}
work=$(mktemp -d)
mnt=$work/mnt
cleanup() {
  cd /
  mountpoint -q "$mnt" && umount "$mnt"
  rm -rf "$work"
}
trap cleanup EXIT
truncate -s 2G "$work/img"
mkfs.ext4 -q "$work/img"
mkdir "$mnt"
mount -o loop "$work/img" "$mnt"
export XDG_CACHE_HOME=$mnt/cache

video=$root/tests/fixtures/media/series.mp4
python3 "$root/bench/rename/make_library.py" "$video" "$mnt/t30" 30 100
python3 "$root/bench/rename/make_library.py" "$video" "$mnt/tN" 1 "$n"
python3 "$root/bench/rename/make_library.py" "$video" "$mnt/t2N" 1 $((2 * n))
sync

# Seconds of one run over a fresh copy of the template `$1`, with flags.
once() {
  local template=$1
  shift
  rm -rf "$mnt/lib"
  cp -a "$template" "$mnt/lib"
  sync
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$mnt" && "$vantile" -quiet -recursive -tvshow -sidecar "$@" lib)
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() {
  local template=$1
  shift
  for _ in $(seq "$runs"); do once "$template" "$@"; done | median
}

printf '%-22s %9s %9s %7s\n' library plain rename ratio
declare -A rename_s
for t in t30 tN t2N; do
  plain=$(measure "$mnt/$t")
  renamed=$(measure "$mnt/$t" -rename)
  rename_s[$t]=$renamed
  printf '%-22s %9.3f %9.3f %7.2f\n' "$t" "$plain" "$renamed" "$(echo "$renamed / $plain" | bc -l)"
done
printf '2N against N with -rename: %.2f\n' "$(echo "${rename_s[t2N]} / ${rename_s[tN]}" | bc -l)"

rm -rf "$mnt/lib"
cp -a "$mnt/t30" "$mnt/lib"
sync
(cd "$mnt" && strace -f -c -o "$work/strace" -e trace=fsync,fdatasync,getdents64 \
  "$vantile" -quiet -recursive -tvshow -sidecar -rename lib)
groups=3000
awk -v g=$groups '$NF ~ /^(fsync|fdatasync|getdents64)$/ {printf "%-11s %7d calls, %.2f per group\n", $NF, $4, $4 / g}' \
  "$work/strace"
