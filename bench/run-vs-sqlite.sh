#!/usr/bin/env bash
# relcp against the SQLite shell on the same work, whole processes, medians.
#
#   bench/run-vs-sqlite.sh [-b BUILD] [-w WORKDIR] [-n RUNS] [--no-pdf] [--as-written]
#
# BUILD (default build-rel) must hold a Release build of relcp-suite:
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DRELCP_BUILD_BENCH=ON
#   cmake --build build-rel --target bench-vs-sqlite     (builds and runs this script)
# WORKDIR (default /tmp/relcp-bench) keeps the demo suites and the SQLite copies
# between runs; delete it to start over. Needs sqlite3 (Debian package sqlite3)
# and python3 (the timer, and a stand-in viewer that answers the listing's
# hand-off at once).
#
# What is timed, each a whole process, RUNS times (default 7), median printed,
# relcp's and SQLite's runs taking turns:
#   - code 91 and code 1 for 01/01/2027-07/01/2027 on the 1,000,000-instalment
#     demo suite, against the sqlite3 shell doing exactly the builder's work in
#     one transaction: the same selection and two joins, the insert of the same
#     fields (code 1 with its running total, code 91 without one but with the
#     sums per expense);
#   - code 91 for the quarter 01/01/2027-31/03/2027 (57,000 rows), the same way;
#   - code 91 again, each run right after another program moved one
#     instalment's due date in place (size and time of the file kept), the
#     same change made to SQLite's copy, untimed;
# After every pair of runs both sides' rows and sums are compared
# (bench/compare-with-sqlite.py); the script fails when they differ.
#   - code 91 for an empty period on the 1,000,000 and the 10,000 suite;
#   - the quarter 01/01/2027-31/03/2027 of code 1 written to PDF.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-rel
work=/tmp/relcp-bench
runs=7
pdf=1
settled=1
while [ $# -gt 0 ]; do
  case $1 in
    -b) build=$(cd "$2" && pwd); shift 2 ;;
    -w) work=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    --no-pdf) pdf=0; shift ;;
    --as-written) settled=0; shift ;;
    *) echo "uso: $0 [-b BUILD] [-w WORKDIR] [-n RUNS] [--no-pdf] [--as-written]" >&2; exit 2 ;;
  esac
done
suite=$build/bin/relcp-suite
[ -x "$suite" ] || { echo "falta $suite: compile o alvo relcp-suite (Release)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "falta o sqlite3 (apt-get install sqlite3)" >&2; exit 1; }
grep -q 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" 2>/dev/null ||
  echo "aviso: $build não é uma compilação Release; os números não valem para comparar" >&2
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen
source "$here/bench/demo-suite.sh"
iso_today=$(echo "$today" | awk -F/ '{ print $3 "-" $2 "-" $1 }')

# Medians of RUNS runs of each command given (separated by ---), after one
# run of each that warms the caches: "WALL CPU" per command, in
# milliseconds, CPU being user + system time of the process and its
# children. The commands take turns, so that a machine that slows down for a
# while slows them alike; on a shared machine the CPU figure is the steadier
# one.
median() {
  python3 - "$runs" "$@" <<'PY'
import os, subprocess, sys, time
runs = int(sys.argv[1])
cmds, cur = [], []
for a in sys.argv[2:]:
    if a == "---":
        cmds.append(cur)
        cur = []
    else:
        cur.append(a)
cmds.append(cur)
def one(cmd):
    # A last argument "<FILE" is the command's standard input (no shell between).
    stdin = None
    if cmd and cmd[-1].startswith("<"):
        stdin = open(cmd[-1][1:], "rb")
        cmd = cmd[:-1]
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if stdin:
        stdin.close()
    if status != 0:
        sys.exit("falhou: " + " ".join(cmd))
    return wall * 1000, (ru.ru_utime + ru.ru_stime) * 1000
# CHECK, when set, is a shell command run after each round, untimed, that
# fails when the two sides did not write the same.
check = os.environ.get("CHECK")
def checked():
    if check and subprocess.run(check, shell=True).returncode != 0:
        sys.exit(1)
for c in cmds:
    one(c)
checked()
got = [[] for _ in cmds]
for _ in range(runs):
    for i, c in enumerate(cmds):
        got[i].append(one(c))
    checked()
def med(xs):
    xs = sorted(xs)
    return xs[(len(xs) - 1) // 2]
print(" ".join("%d %d" % (med([w for w, _ in g]), med([c for _, c in g])) for g in got))
PY
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }


# The same data in SQLite, from relcp-suite dump, with the same indexes.
load_sqlite() {  # DIR DB
  [ -f "$2" ] && return
  echo "carregando $1 no SQLite..." >&2
  local csv=$work/csv
  mkdir -p "$csv"
  for t in ContasPR Parcelas FormasPg; do "$suite" dump "$1/DADOS/$t.db" >"$csv/$t.csv"; done
  rm -f "$2.tmp"
  sqlite3 "$2.tmp" <<SQL
CREATE TABLE ContasPR(CodigoCPR INTEGER PRIMARY KEY, Natureza TEXT, ValorTotal REAL, CodigoPedido TEXT,
  CodigoCompra TEXT, EstacaoCliFor TEXT, CodigoCliFor INTEGER, NomeCliFor TEXT, FoneCliFor TEXT,
  DataRegistro TEXT, HoraRegistro TEXT, Data TEXT, Estacao TEXT, Descricao TEXT, NotaFiscal TEXT,
  CNPJCliFor TEXT, EnderecoCliFor TEXT, CEPBaiCidEstCliFor TEXT, CondPagto TEXT, Observacao TEXT);
CREATE TABLE Parcelas(CodigoParc INTEGER PRIMARY KEY, CodigoCPR INTEGER, NumParcela INTEGER,
  ValorParcela REAL, DataVencim TEXT, ValorPago REAL, DataPagto TEXT, CobrancaBanc TEXT, CodigoCta TEXT,
  NumDocumento INTEGER, DataEmissaoDoc TEXT, Estacao TEXT, NPedido INTEGER, Meio TEXT, QAut TEXT);
CREATE TABLE FormasPg(CodigoFP INTEGER PRIMARY KEY, Descricao TEXT, QdeParcelas INTEGER, Intervalo INTEGER);
.import --csv --skip 1 $csv/ContasPR.csv ContasPR
.import --csv --skip 1 $csv/Parcelas.csv Parcelas
.import --csv --skip 1 $csv/FormasPg.csv FormasPg
UPDATE Parcelas SET ValorPago = NULL WHERE ValorPago = '';
UPDATE Parcelas SET DataPagto = NULL WHERE DataPagto = '';
CREATE INDEX parcelas_codcpr ON Parcelas(CodigoCPR);
CREATE INDEX parcelas_datavenc ON Parcelas(DataVencim);
CREATE INDEX parcelas_datapagto ON Parcelas(DataPagto);
CREATE INDEX formaspg_descricao ON FormasPg(Descricao);
CREATE TABLE TabCPR(DataVenc TEXT, Valor REAL, Descricao TEXT, CliFor TEXT, Parcela TEXT, ValorPago REAL,
  DataPagto TEXT, Saldo REAL, Meio TEXT, NumCta TEXT, NumDocumento TEXT, Observacao TEXT, Natureza TEXT);
CREATE TABLE DespCons(Despesa TEXT, Valor REAL);
ANALYZE;
SQL
  mv "$2.tmp" "$2"
  rm -rf "$csv"
}

# The builder's work in SQL: the instalments of the period not paid by today,
# joined to their payable (payables only) and payment form, into the work
# table in due-date order, the fields the builder writes and no other: code 1
# the payable's Observacao and the running total, code 91 its Descricao, no
# running total, and the sums per expense (the chart's table).
sql_for() {  # CODE START END (yyyy-mm-dd)
  local desc=Observacao saldo=", Saldo" running=",
  sum(ifnull(p.ValorParcela, 0)) OVER (ORDER BY p.DataVencim, p.rowid ROWS UNBOUNDED PRECEDING)" sums=
  if [ "$1" = 91 ]; then
    desc=Descricao saldo= running=
    sums="DELETE FROM DespCons;
INSERT INTO DespCons SELECT substr(Descricao, 1, 60), sum(Valor) FROM TabCPR GROUP BY 1 ORDER BY 1;"
  fi
  cat <<SQL
BEGIN;
DELETE FROM TabCPR;
INSERT INTO TabCPR(DataVenc, Valor, Descricao, CliFor, Parcela, ValorPago, DataPagto$saldo, Meio, NumCta, NumDocumento)
SELECT p.DataVencim, ifnull(p.ValorParcela, 0), c.$desc, c.NomeCliFor,
  ifnull(p.NumParcela, '') || '/' || ifnull(f.QdeParcelas, ''), ifnull(p.ValorPago, 0), p.DataPagto$running,
  p.Meio, p.CodigoCta, p.NumDocumento
FROM Parcelas p INDEXED BY parcelas_datavenc
JOIN ContasPR c ON c.CodigoCPR = p.CodigoCPR AND c.Natureza = 'P'
JOIN FormasPg f ON f.Descricao = c.CondPagto
WHERE p.DataVencim BETWEEN '$2' AND '$3' AND (p.DataPagto IS NULL OR p.DataPagto > '$iso_today')
ORDER BY p.DataVencim, p.rowid;
$sums
COMMIT;
SQL
}

# A stand-in for the viewer: answers each request of the listing at once, so
# that a run of code 1 times the builder and its hand-off, not a preview.
viewer_pid=
start_viewer() {
  local sock=$work/viewer.sock
  rm -f "$sock"
  python3 - "$sock" <<'PY' &
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1]); s.listen(8)
while True:
    c, _ = s.accept()
    f = c.makefile("rb")
    for line in f:
        c.sendall(b'{"v":1,"type":"ok"}\n')
    c.close()
PY
  viewer_pid=$!
  for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
  export RELCP_VIEWER_SERVER=$sock
}
trap '[ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null || true' EXIT

# Both programs' files as a machine that read them from its disk holds them:
# written files sit in the page cache in small pieces, read files in the
# large ones read-ahead makes, and the kernel's cost per read differs by a
# third between the two. Each file is dropped from the cache and read once
# (--as-written: files rewritten in place instead, as a program writing them
# leaves them).
settle() {
  sync
  if [ $settled = 0 ]; then
    local f
    for f in "$@"; do cat "$f" >"$f.tmp" && touch -r "$f" "$f.tmp" && mv "$f.tmp" "$f"; done
    return
  fi
  python3 - "$@" <<'PY'
import os, sys
for f in sys.argv[1:]:
    fd = os.open(f, os.O_RDONLY)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    while os.read(fd, 1 << 20):
        pass
    os.close(fd)
PY
}

big=$work/suite-1000000
small=$work/suite-10000
demo "$big" 1000000
demo "$small" 10000
load_sqlite "$big" "$work/big.sqlite"
settle "$big"/DADOS/* "$small"/DADOS/* "$work/big.sqlite"
start_viewer

for code in 91 1; do sql_for $code 2027-01-01 2027-01-07 >"$work/code$code.sql"; done
same() { echo "'$here/bench/compare-with-sqlite.py' '$suite' '$big' '$work/big.sqlite' $1"; }
"$suite" report --suite "$big" --today $today 91 01/01/2027 07/01/2027 >/dev/null 2>&1
sqlite3 "$work/big.sqlite" <"$work/code91.sql"
eval "$(same 91)"
rows=$("$suite" dump "$big/DADOS/TABCPR.db" | tail -n +2 | wc -l)
echo "1,000,000 parcelas, 01/01/2027-07/01/2027: $rows linhas dos dois lados; mediana de $runs execuções"
echo "(tempo de relógio; entre parênteses, CPU de usuário + sistema)"
for code in 91 1; do
  read -r rw rc sw sc < <(CHECK=$(same $code) median "$suite" report --suite "$big" --today $today $code 01/01/2027 07/01/2027 --- \
    sqlite3 "$work/big.sqlite" "<$work/code$code.sql")
  printf 'código %-3s relcp %6d ms (%5d)   sqlite3 %6d ms (%5d)   relcp/sqlite %s (%s)\n' $code "$rw" "$rc" "$sw" "$sc" \
    "$(ratio "$rw" "$sw")" "$(ratio "$rc" "$sc")"
done

# The quarter: the period's instalments and their payables, each block read once.
sql_for 91 2027-01-01 2027-03-31 >"$work/code91q.sql"
read -r rw rc sw sc < <(CHECK=$(same 91) median "$suite" report --suite "$big" --today $today 91 01/01/2027 31/03/2027 --- \
  sqlite3 "$work/big.sqlite" "<$work/code91q.sql")
printf 'código 91, trimestre (01/01/2027-31/03/2027): relcp %6d ms (%5d)   sqlite3 %6d ms (%5d)   relcp/sqlite %s (%s)\n' \
  "$rw" "$rc" "$sw" "$sc" "$(ratio "$rw" "$sw")" "$(ratio "$rc" "$sc")"

# The first report after another program changed one instalment in place:
# before each run of relcp its due date moves a day (on, then back), the
# file's size and time kept, so that every run must see the change in the
# blocks it reads (a cache kept from the run before is one block behind).
# SQLite's copy gets the same
# change, untimed, before its run; the two take turns and their rows are
# compared after each pair.
changed_median() {
  CHECK=$(same 91) python3 - "$runs" "$big/DADOS/Parcelas.DB" "$work/code91.sql" "$work/big.sqlite" "$@" <<'PY'
import datetime, os, struct, subprocess, sys, time
runs, table, sql, db = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
relcp = sys.argv[5:]
with open(table, "rb") as f:
    head = f.read(4096)
rs, hs = struct.unpack_from("<HH", head, 0)
bs = head[5] * 1024
nf = struct.unpack_from("<H", head, 0x21)[0]
types = [head[0x78 + 2 * i] for i in range(nf)]
sizes = [head[0x79 + 2 * i] for i in range(nf)]
assert sum(sizes) == rs and types[0] == 0x16 and types[4] == 0x02, "cabeçalho inesperado"
blocks = (os.path.getsize(table) - hs) // bs
# The first record of a block in the middle: its CodigoParc (the first
# field) and DataVencim (the fifth), big-endian with the sign bit flipped.
rec = hs + (blocks // 2) * bs + 6
at = rec + sum(sizes[:4]) + 3
def field(fd, off):
    return struct.unpack(">I", os.pread(fd, 4, off))[0] ^ 0x80000000
def change():
    st = os.stat(table)
    fd = os.open(table, os.O_RDWR)
    b = os.pread(fd, 1, at)
    os.pwrite(fd, bytes([b[0] ^ 1]), at)
    code, day = field(fd, rec), field(fd, at - 3)
    os.close(fd)
    os.utime(table, ns=(st.st_atime_ns, st.st_mtime_ns))
    due = datetime.date.fromordinal(day).isoformat()
    subprocess.run(["sqlite3", db, "UPDATE Parcelas SET DataVencim = '%s' WHERE CodigoParc = %d" % (due, code)],
                   check=True)
def one(cmd, stdin=None):
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit("falhou: " + " ".join(cmd))
    return (time.perf_counter() - t0) * 1000, (ru.ru_utime + ru.ru_stime) * 1000
got = [[], []]
try:
    for k in range(runs + 1):
        change()
        a = one(relcp)
        with open(sql, "rb") as f:
            b = one(["sqlite3", db], stdin=f)
        if subprocess.run(os.environ["CHECK"], shell=True).returncode != 0:
            sys.exit(1)
        if k:
            got[0].append(a)
            got[1].append(b)
finally:
    if (runs + 1) % 2:
        change()  # the tables as they were
med = lambda xs: sorted(xs)[(len(xs) - 1) // 2]
print(" ".join("%d %d" % (med([w for w, _ in g]), med([c for _, c in g])) for g in got))
PY
}
read -r cw cc sw sc < <(changed_median "$suite" report --suite "$big" --today $today 91 01/01/2027 07/01/2027)
printf 'código 91 após mudar uma parcela: relcp %6d ms (%5d)   sqlite3 %6d ms (%5d)   relcp/sqlite %s (%s)\n' \
  "$cw" "$cc" "$sw" "$sc" "$(ratio "$cw" "$sw")" "$(ratio "$cc" "$sc")"

read -r e1 c1 e2 c2 < <(median "$suite" report --suite "$big" --today $today 91 01/01/2040 07/01/2040 --- \
  "$suite" report --suite "$small" --today $today 91 01/01/2040 07/01/2040)
printf 'período vazio (código 91): 1.000.000 parcelas %d ms (%d)   10.000 parcelas %d ms (%d)   razão %s (%s)\n' \
  "$e1" "$c1" "$e2" "$c2" "$(ratio "$e1" "$e2")" "$(ratio "$c1" "$c2")"

if [ $pdf = 1 ]; then
  out=$work/trimestre.pdf
  runs_pdf=$(((runs + 1) / 2))
  saved=$runs
  runs=$runs_pdf
  read -r pw pc < <(median "$suite" report --suite "$big" --today $today --pdf "$out" 1 01/01/2027 31/03/2027)
  runs=$saved
  pages=$(grep -a -o "/Count [0-9]*" "$out" | head -1 | cut -d" " -f2)
  printf 'trimestre em PDF (código 1, 01/01/2027-31/03/2027): %d páginas, %d ms (%d) (mediana de %d)\n' \
    "$pages" "$pw" "$pc" "$runs_pdf"
fi
