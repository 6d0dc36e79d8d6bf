#!/usr/bin/env bash
# Builds the parts without Qt for 64-bit Windows (MinGW-w64) and runs them
# under Wine: the table engine's tests, and relcp-dump on every sample table,
# compared byte for byte with the expected dump (the encrypted ones must be
# refused with exit status 1).
#   scripts/test-windows.sh            BUILD_WINDOWS_DIR=... and RELCP_SAMPLES_DIR=... may be set
set -euo pipefail
# The whole run is bounded (CI gives everything 90 minutes): 40 minutes at
# most, RELCP_WINDOWS_TIMEOUT seconds when set.
if [ -z "${RELCP_TEST_WINDOWS_INNER:-}" ]; then
  export RELCP_TEST_WINDOWS_INNER=1
  exec timeout --kill-after=30 "${RELCP_WINDOWS_TIMEOUT:-2400}" "$0" "$@"
fi
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_WINDOWS_DIR:-build-windows}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
SAMPLES=${RELCP_SAMPLES_DIR:-$ROOT/../shared/paradox-samples}
START=$(date +%s)

step() { echo "== $* ($(( $(date +%s) - START )) s)"; }
fail() { echo "test-windows: $*" >&2; exit 1; }

# --- Packages -------------------------------------------------------------
PKGS="cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine64 wine"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  step "instalando$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  timeout 900 $SUDO apt-get update
  timeout 1800 $SUDO apt-get install -y --no-install-recommends $missing
fi
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINE" ] || fail "Wine não encontrado em $WINE"

# --- Cross build ----------------------------------------------------------
step "compilando para Windows em $BUILD"
timeout 1800 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DRELCP_SAMPLES_DIR="$SAMPLES" >/dev/null
timeout 1800 cmake --build "$BUILD" -j"$(nproc)" --target test_paradox relcp-dump
TESTS="$BUILD/tests/test_paradox.exe"
DUMP="$BUILD/bin/relcp-dump.exe"

# --- Wine -----------------------------------------------------------------
# A prefix of our own under the build folder, no debug chatter, and no
# installers for Mono or Gecko (nothing here needs them).
export WINEPREFIX="$BUILD/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
cleanup() { "$WINESERVER" -k >/dev/null 2>&1 || true; }
trap cleanup EXIT
trap 'exit 124' INT TERM
step "preparando o Wine em $WINEPREFIX"
timeout 300 "$WINE" wineboot --init >/dev/null 2>&1 || fail "o Wine não iniciou (wineboot)"
# One server for every program below instead of one started per program.
"$WINESERVER" -p 60 >/dev/null 2>&1 || true

# Z: is the Linux root in a Wine prefix.
winpath() { local p; p=$(cd "$1" && pwd); echo "Z:${p//\//\\}"; }
[ -d "$SAMPLES" ] || fail "tabelas de amostra não encontradas em $SAMPLES"

# --- Engine tests ---------------------------------------------------------
step "testes do motor de tabelas sob o Wine"
LOG="$BUILD/test_paradox.log"
if ! RELCP_SAMPLES_DIR=$(winpath "$SAMPLES") timeout 900 "$WINE" "$TESTS" >"$LOG" 2>&1; then
  tail -n 60 "$LOG" >&2
  fail "testes do motor falharam sob o Wine (log completo: $LOG)"
fi
grep -E '^\[  (PASSED|SKIPPED) ' "$LOG"
if grep -q '^\[  SKIPPED \]' "$LOG"; then
  fail "testes pulados sob o Wine (as amostras foram achadas?): $LOG"
fi

# --- relcp-dump on every sample table -------------------------------------
step "relcp-dump sob o Wine em cada tabela de amostra"
OUT="$BUILD/dumps"
rm -rf "$OUT" && mkdir -p "$OUT"
compared=0 refused=0 bad=0
while IFS= read -r -d '' table; do
  rel=${table#"$SAMPLES"/}
  name=${rel//\//_}
  winTable="$(winpath "$(dirname "$table")")\\$(basename "$table")"
  set +e
  timeout 120 "$WINE" "$DUMP" "$winTable" >"$OUT/$name.csv" 2>"$OUT/$name.err"
  rc=$?
  set -e
  if [ -f "$table.csv" ]; then
    if [ $rc -ne 0 ]; then
      echo "FALHOU $rel: saída $rc: $(cat "$OUT/$name.err")" >&2; bad=$((bad + 1))
    elif ! cmp -s "$OUT/$name.csv" "$table.csv"; then
      echo "DIFERENTE $rel: $(cmp "$OUT/$name.csv" "$table.csv" 2>&1 | head -1)" >&2; bad=$((bad + 1))
    else
      compared=$((compared + 1))
    fi
  else
    # No expected dump: an encrypted table, which must be refused.
    if [ $rc -eq 1 ] && grep -q "senha" "$OUT/$name.err" && [ ! -s "$OUT/$name.csv" ]; then
      refused=$((refused + 1))
    else
      echo "NÃO RECUSADA $rel: saída $rc: $(cat "$OUT/$name.err")" >&2; bad=$((bad + 1))
    fi
  fi
done < <(find "$SAMPLES" -type f \( -iname '*.db' \) -print0 | sort -z)

echo "tabelas iguais byte a byte: $compared; recusadas (senha): $refused; com problema: $bad"
[ "$bad" -eq 0 ] || fail "$bad tabela(s) com problema sob o Wine"
[ "$compared" -ge 34 ] || fail "só $compared tabelas comparadas (esperadas 34)"
[ "$refused" -ge 3 ] || fail "só $refused tabelas cifradas recusadas (esperadas 3)"
step "Windows (Wine): tudo certo"
