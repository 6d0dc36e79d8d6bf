#!/usr/bin/env bash
# The viewer's first page of the long report: from the load request to the
# first page on screen, medians (bench_viewer_first_page).
#
#   bench/viewer-first-page.sh [-b BUILD] [-w WORKDIR] [-n RUNS]
#
# BUILD (default build-rel) must hold a Release build with the benchmarks:
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DRELCP_BUILD_BENCH=ON
#   cmake --build build-rel --target relcp-suite bench_viewer_first_page
# WORKDIR (default /tmp/relcp-bench) holds the 1,000,000-instalment demo suite
# (made when missing, as bench/run-vs-sqlite.sh makes it). Code 1 for the
# quarter 01/01/2027-31/03/2027 fills the suite's work table, copied at the
# hand-off to the viewer (quarter_table in demo-suite.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-rel
work=/tmp/relcp-bench
runs=7
while [ $# -gt 0 ]; do
  case $1 in
    -b) build=$(cd "$2" && pwd); shift 2 ;;
    -w) work=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    *) echo "uso: $0 [-b BUILD] [-w WORKDIR] [-n RUNS]" >&2; exit 2 ;;
  esac
done
suite=$build/bin/relcp-suite
bench=$build/bench/bench_viewer_first_page
for p in "$suite" "$bench"; do
  [ -x "$p" ] || { echo "falta $p: compile relcp-suite e bench_viewer_first_page (Release, -DRELCP_BUILD_BENCH=ON)" >&2; exit 1; }
done
grep -q 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" 2>/dev/null ||
  echo "aviso: $build não é uma compilação Release; os números não valem para comparar" >&2

source "$here/bench/demo-suite.sh"
big=$work/suite-1000000
mkdir -p "$work"
demo "$big" 1000000

copy=$(mktemp -d "${TMPDIR:-/tmp}/relcp-primeira-pagina.XXXXXX")
trap 'rm -rf "$copy"' EXIT
quarter_table "$copy" "$big" 1 01/01/2027 31/03/2027
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" --table "$copy/TABCPR.db" --layout "$copy/RelCP.rpt" --runs "$runs" 2>/dev/null
