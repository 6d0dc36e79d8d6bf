# The benchmarks' demo suites, made once and shared: sourced by the scripts
# beside it, which set $suite (the relcp-suite program) first.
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
