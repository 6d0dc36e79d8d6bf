#!/usr/bin/env bash
# Builds the file-level fuzz target with clang (ASan, UBSan), seeds the corpus
# from the sample tables and fuzzes for SECONDS seconds on one core.
#   fuzz/run-px-fuzz.sh [BUILD_DIR [SECONDS]]
# Crashes land in BUILD_DIR/px-crashes; the run's log in BUILD_DIR/px-fuzz.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build-fuzz}
seconds=${2:-900}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
samples=${RELCP_SAMPLES_DIR:-$root/../shared/paradox-samples}

if ! command -v clang++ >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends clang
fi
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRELCP_BUILD_FUZZ=ON -DRELCP_BUILD_TESTS=OFF -DRELCP_BUILD_GUI=OFF
fi
cmake --build "$build" --target px_open_fuzz

corpus=$build/px-corpus
crashes=$build/px-crashes
mkdir -p "$corpus" "$crashes"
find "$samples" -iname '*.db' | while read -r f; do
  base=$(basename "$f")
  mbf=$(find "$(dirname "$f")" -maxdepth 1 -iname "${base%.*}.mb" | head -1)
  if [ -n "$mbf" ] && [ "$(stat -c %s "$mbf")" -lt 300000 ]; then
    { cat "$f"; printf 'PXMBFILE'; cat "$mbf"; } > "$corpus/seed-$base-mb"
  fi
  [ "$(stat -c %s "$f")" -lt 1000000 ] && cp "$f" "$corpus/seed-$base"
done
"$build/fuzz/px_open_fuzz" -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=4096 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" 2>&1 | tee "$build/px-fuzz.log"
