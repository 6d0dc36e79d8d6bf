#!/usr/bin/env bash
# The quarter's listing as PDF, ours against a direct libharu writer of the
# same pages, CPU medians (bench_pdf_libharu).
#
#   bench/pdf-vs-libharu.sh [-b BUILD] [-w WORKDIR] [-n RUNS]
#
# BUILD (default build-rel) must hold a Release build with the benchmarks and
# libharu (Debian package libhpdf-dev):
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DRELCP_BUILD_BENCH=ON
#   cmake --build build-rel --target relcp-suite bench_pdf_libharu
# WORKDIR (default /tmp/relcp-bench) holds the 1,000,000-instalment demo suite
# (made when missing, as bench/run-vs-sqlite.sh makes it). Code 1 for the
# quarter 01/01/2027-31/03/2027 fills the suite's work table, copied at the
# hand-off to the viewer (quarter_bench in demo-suite.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/demo-suite.sh"
quarter_bench bench_pdf_libharu 5 ", libhpdf-dev" relcp-pdf-libharu "$@"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" --table "$copy/TABCPR.db" --layout "$copy/RelCP.rpt" --runs "$runs" --out "$copy" 2>/dev/null
