#!/usr/bin/env bash
# Runs every fuzz target on its corpus for a while and prints, per target,
# executions, coverage and the outcome. New inputs go to <build>/corpus/,
# crash reproducers to <build>/artifacts/; the committed seeds in
# fuzz/corpus/ are only read.
#
#   fuzz/run.sh <build dir> <seconds per target> [target ...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build dir}"
seconds="${2:?seconds per target}"
shift 2

# target:seed folder:max input length:dictionary
all=(
  page_parse_fuzz:html:16384:html.dict
  page_parse_fast_fuzz:html:2048:html.dict
  page_extended_fuzz:extended:16384:html.dict
  page_document_fuzz:html:16384:html.dict
  config_fuzz:config:4096:config.dict
  embedded_fuzz:embedded:1048576:
  matroska_fuzz:matroska:16384:
  cache_entry_fuzz:cache:4096:
  quote_filename_fuzz:quote:1024:
  episode_match_fuzz:episode_match:4096:
  sidecar_fuzz:sidecar:65536:
)

failed=0
for entry in "${all[@]}"; do
  IFS=: read -r target seeds max_len dict <<<"$entry"
  if [ $# -gt 0 ] && [[ " $* " != *" $target "* ]]; then continue; fi
  mkdir -p "$build/corpus/$target" "$build/artifacts"
  log="$build/$target.log"
  args=(-max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-")
  [ -n "$dict" ] && args+=(-dict="$here/$dict")
  "$build/$target" "${args[@]}" "$build/corpus/$target" "$here/corpus/$seeds" >"$log" 2>&1
  status=$?
  stats=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -1 | sed -E 's/^#([0-9]+)[^c]*(cov: [0-9]+ ft: [0-9]+).*/\1 execs, \2/')
  if [ $status -eq 0 ]; then
    echo "$target: ok, $stats in ${seconds}s"
  else
    failed=1
    echo "$target: FAILED (exit $status), $stats; log: $log"
    grep -E 'ERROR|property broken|SUMMARY|Test unit written' "$log" | head -5 | sed 's/^/  /'
  fi
done
exit $failed
