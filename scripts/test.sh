#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
# Only the operating-system layer (src/os) talks to the operating system: no
# POSIX call and no per-system #if anywhere else, so the rest builds on Windows.
if grep -rnE '(unistd|fcntl)\.h|\b(getuid|pread)\b|^\s*#\s*(if|elif|ifdef|ifndef).*(_WIN32|Q_OS_|__linux__|__unix__|__APPLE__)' src tools |
   grep -v '^src/os/'; then
  echo "test.sh: chamadas do sistema fora de src/os (acima)" >&2
  exit 1
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)"
cd "$BUILD"
case "${CI:-}" in
  "" | 0 | false)
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
    ;;
  *)
    # In CI every test must run. The test programs fail a skipped test
    # themselves; ctest's own summary catches the rest (a test it could not
    # start, a disabled one).
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    status=0
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" 2>&1 | tee "$log" || status=$?
    if grep -q 'The following tests did not run' "$log"; then
      echo "test.sh: testes que não rodaram (acima); em CI todos devem rodar" >&2
      exit 1
    fi
    exit "$status"
    ;;
esac
