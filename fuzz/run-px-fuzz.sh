#!/usr/bin/env bash
# Seeds the corpus from the sample tables and fuzzes for SECONDS seconds.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-900}
here=$(cd "$(dirname "$0")" && pwd)
samples=${RELCP_SAMPLES_DIR:-$here/../../shared/paradox-samples}
corpus=$build/px-corpus
mkdir -p "$corpus"
find "$samples" -iname '*.db' | while read -r f; do
  base=$(basename "$f")
  mbf=$(find "$(dirname "$f")" -maxdepth 1 -iname "${base%.*}.mb" | head -1)
  if [ -n "$mbf" ] && [ "$(stat -c %s "$mbf")" -lt 300000 ]; then
    { cat "$f"; printf 'PXMBFILE'; cat "$mbf"; } > "$corpus/seed-$base-mb"
  fi
  [ "$(stat -c %s "$f")" -lt 1000000 ] && cp "$f" "$corpus/seed-$base"
done
"$build/fuzz/px_open_fuzz" -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=4096 -timeout=10 "$corpus"
