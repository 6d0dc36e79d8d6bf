# The benchmarks' demo suites, made once and shared: sourced by the scripts
# beside it, which set $here (the source tree) and $suite (the relcp-suite
# program) first, or have quarter_bench set $suite.
today=16/12/2026

demo() {  # DIR INSTALMENTS
  if [ ! -f "$1/.pronto" ]; then
    # Someone else's folder, or one left half made: not ours to delete.
    [ -e "$1" ] && { echo "$1 existe sem o marcador .pronto; apague-a ou use -w" >&2; exit 1; }
    echo "gerando a suíte de demonstração $1 ($2 parcelas)..." >&2
    "$suite" demo "$1" --instalments "$2" --seed 7 --today $today >/dev/null
    touch "$1/.pronto"
  fi
}

# The work table of a report, copied at the hand-off to the viewer: a
# stand-in viewer (python3) copies the table and its layout into DIR before
# it answers, so that they hold that report whatever else uses the suite
# afterwards. quarter_table DIR SUITE CODE START END
quarter_table() {
  local dir=$1 sock=$1/viewer.sock pid
  python3 - "$sock" "$dir" <<'PY' &
import json, os, shutil, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1]); s.listen(1)
c, _ = s.accept()
m = json.loads(c.makefile("rb").readline())
shutil.copyfile(m["table"], os.path.join(sys.argv[2], "TABCPR.db"))
shutil.copyfile(m["layout"], os.path.join(sys.argv[2], "RelCP.rpt"))
c.sendall(b'{"v":1,"type":"ok"}\n')
c.close()
PY
  pid=$!
  for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
  RELCP_VIEWER_SERVER=$sock "$suite" report --suite "$2" --today $today "$3" "$4" "$5" >/dev/null 2>&1 || true
  wait "$pid" || true
  [ -f "$dir/TABCPR.db" ] || { echo "o relatório não chegou ao visualizador" >&2; exit 1; }
}

# The start of the benchmarks over the quarter's listing: reads -b BUILD,
# -w WORKDIR and -n RUNS, checks the programs, makes the 1,000,000-instalment
# suite when missing and copies code 1's work table for 01/01/2027-31/03/2027
# into a temporary folder. Sets build, work, runs, suite, bench and copy.
# quarter_bench BENCH DEFAULT_RUNS "EXTRA NEEDS" TMPNAME ARGS...
quarter_bench() {
  local target=$1 needs=$3 tmpname=$4 p
  build=$here/build-rel
  work=/tmp/relcp-bench
  runs=$2
  shift 4
  while [ $# -gt 0 ]; do
    case $1 in
      -b) build=$(cd "$2" && pwd); shift 2 ;;
      -w) work=$2; shift 2 ;;
      -n) runs=$2; shift 2 ;;
      *) echo "uso: $0 [-b BUILD] [-w WORKDIR] [-n RUNS]" >&2; exit 2 ;;
    esac
  done
  suite=$build/bin/relcp-suite
  bench=$build/bench/$target
  for p in "$suite" "$bench"; do
    [ -x "$p" ] || { echo "falta $p: compile relcp-suite e $target (Release, -DRELCP_BUILD_BENCH=ON$needs)" >&2; exit 1; }
  done
  grep -q 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" 2>/dev/null ||
    echo "aviso: $build não é uma compilação Release; os números não valem para comparar" >&2

  local big=$work/suite-1000000
  mkdir -p "$work"
  demo "$big" 1000000
  copy=$(mktemp -d "${TMPDIR:-/tmp}/$tmpname.XXXXXX")
  trap 'rm -rf "$copy"' EXIT
  quarter_table "$copy" "$big" 1 01/01/2027 31/03/2027
}
