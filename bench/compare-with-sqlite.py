#!/usr/bin/env python3
# Did relcp and the SQLite shell write the same rows? Compares relcp's TABCPR
# (read back with `relcp-suite dump`) with SQLite's TabCPR, row by row in the
# order written, and for code 91 relcp's DespCons with SQLite's, expense by
# expense. Exit 1 with the first difference on stderr.
#
#   bench/compare-with-sqlite.py RELCP_SUITE SUITE_DIR SQLITE_DB CODE
#
# Amounts are compared as numbers. Sums (Saldo, DespCons.Valor) may differ in
# their last bits, relcp keeping them in a 6-byte real (40 bits of
# significand), rounded at each of its n additions: they must agree to the
# cent, or within n half-units of that real's last place at the sum's size
# (a quarter's sum of 100,000,000 over 57,000 instalments: a few reais at
# worst, some cents in practice). SQLite orders the expenses by its own collation, so DespCons is
# compared as a set of expenses.
import csv
import io
import math
import subprocess
import sys

suite, folder, db, code = sys.argv[1:5]

ROW = ["DataVenc", "Valor", "Descricao", "CliFor", "Parcela", "ValorPago", "DataPagto", "Saldo", "Meio",
       "NumCta", "NumDocumento"]
AMOUNTS = {"Valor", "ValorPago"}
SUMS = {"Saldo"}


def fail(msg):
    sys.exit("relcp e sqlite3 gravaram resultados diferentes (código %s): %s" % (code, msg))


def ours(table):
    out = subprocess.run([suite, "dump", "%s/DADOS/%s" % (folder, table)], check=True, capture_output=True).stdout
    return list(csv.DictReader(io.StringIO(out.decode("utf-8"))))


def theirs(sql):
    out = subprocess.run(["sqlite3", "-csv", "-header", db, sql], check=True, capture_output=True).stdout
    return list(csv.DictReader(io.StringIO(out.decode("utf-8"))))


def same(field, a, b, terms=1):
    if a == b:
        return True
    if a == "" or b == "":
        return False
    try:
        x, y = float(a), float(b)
    except ValueError:
        return False
    if field in SUMS:
        return abs(x - y) < max(0.01, terms * 2.0 ** (math.frexp(max(abs(x), abs(y)))[1] - 41))
    return field in AMOUNTS and x == y


mine = ours("TABCPR.db")
sql = theirs("SELECT %s FROM TabCPR ORDER BY rowid" % ", ".join(ROW))
if len(mine) != len(sql):
    fail("TABCPR com %d linhas, TabCPR do SQLite com %d" % (len(mine), len(sql)))
for i, (a, b) in enumerate(zip(mine, sql)):
    for f in ROW:
        if not same(f, a[f], b[f], i + 1):
            fail("linha %d, %s: relcp %r, sqlite3 %r\n  relcp:   %s\n  sqlite3: %s"
                 % (i + 1, f, a[f], b[f], [a[k] for k in ROW], [b[k] for k in ROW]))

if code == "91":
    terms = {}
    for r in sql:
        terms[r["Descricao"][:60]] = terms.get(r["Descricao"][:60], 0) + 1
    mine = {r["Despesa"]: r["Valor"] for r in ours("DespCons.db")}
    sql = {r["Despesa"]: r["Valor"] for r in theirs("SELECT Despesa, Valor FROM DespCons")}
    if sorted(mine) != sorted(sql):
        fail("despesas de DespCons: relcp %s, sqlite3 %s" % (sorted(mine), sorted(sql)))
    for k in mine:
        if not same("Saldo", mine[k], sql[k], terms.get(k, 1)):
            fail("DespCons %r: relcp %s, sqlite3 %s" % (k, mine[k], sql[k]))
