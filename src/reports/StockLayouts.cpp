/*
 * Carries the report layouts as a constant table of file name and JSON text, and gives access to
 * it in three ways. One function lists the names, one returns the text stored under a name, and
 * one writes the whole table out as files in a folder. All three walk the same table and keep no
 * state between calls, so they can be called in any order, and an entry added to the table is
 * listed, found and installed with no other change here.
 */
#include "reports/StockLayouts.h"

#include <QDir>
#include <QFile>
#include <stdexcept>
#include <utility>

#include "os/MessageText.h"
#include "os/QtFile.h"

namespace reports {

namespace {

// The layouts, in the format documented in Layout.h. Kept here as text so
// that the programs carry them without resource files.
const std::pair<const char*, const char*> kLayouts[] = {
    {"RelCP.rpt", R"rpt({
  "version": 1,
  "title": "Contas a Pagar por Forma de Pagamento",
  "orientation": "landscape",
  "columns": [
    {"field": "DataVenc",     "heading": "Vencto.",      "width": 8,  "format": "date"},
    {"field": "CliFor",       "heading": "Fornecedor",   "width": 24},
    {"field": "Descricao",    "heading": "Descrição",    "width": 24},
    {"field": "Parcela",      "heading": "Parcela",      "width": 6},
    {"field": "NumDocumento", "heading": "Documento",    "width": 10},
    {"field": "NumCta",       "heading": "Conta",        "width": 9},
    {"field": "DataPagto",    "heading": "Pagto. Prog.", "width": 9,  "format": "date"},
    {"field": "ValorPago",    "heading": "Valor Pago",   "width": 11, "format": "money"},
    {"field": "Valor",        "heading": "Valor",        "width": 11, "format": "money"}
  ],
  "group": {
    "field": "Meio",
    "header": "Forma de pagamento: {value}",
    "footer": "Total de {value} ({count|parcela|parcelas})",
    "sum": ["Valor"],
    "empty": "(não informada)"
  },
  "totals": {"label": "Total geral a pagar ({count|parcela|parcelas})", "sum": ["Valor"]}
}
)rpt"},
    {"RelCPG.rpt", R"rpt({
  "version": 1,
  "title": "Contas a Pagar",
  "subtitle": "Parcelas a vencer em ordem de vencimento",
  "orientation": "landscape",
  "columns": [
    {"field": "DataVenc",     "heading": "Vencto.",      "width": 8,  "format": "date"},
    {"field": "CliFor",       "heading": "Fornecedor",   "width": 24},
    {"field": "Descricao",    "heading": "Descrição",    "width": 24},
    {"field": "Parcela",      "heading": "Parcela",      "width": 6},
    {"field": "Meio",         "heading": "Forma Pagto.", "width": 11},
    {"field": "NumDocumento", "heading": "Documento",    "width": 10},
    {"field": "Valor",        "heading": "Valor",        "width": 11, "format": "money"},
    {"field": "Saldo",        "heading": "Acumulado",    "width": 12, "format": "money"}
  ],
  "totals": {"label": "Total geral a pagar ({count|parcela|parcelas})", "sum": ["Valor"]}
}
)rpt"},
    {"RelCPD.rpt", R"rpt({
  "version": 1,
  "title": "Consolidação de Contas a Pagar por Despesa",
  "orientation": "portrait",
  "columns": [
    {"field": "DataVenc",     "heading": "Vencto.",      "width": 8,  "format": "date"},
    {"field": "CliFor",       "heading": "Fornecedor",   "width": 26},
    {"field": "Parcela",      "heading": "Parcela",      "width": 6},
    {"field": "Meio",         "heading": "Forma Pagto.", "width": 11},
    {"field": "NumDocumento", "heading": "Documento",    "width": 10},
    {"field": "Valor",        "heading": "Valor",        "width": 11, "format": "money"}
  ],
  "group": {
    "field": "Descricao",
    "header": "Despesa: {value}",
    "footer": "Total da despesa ({count|parcela|parcelas})",
    "sum": ["Valor"],
    "empty": "(sem descrição)"
  },
  "totals": {"label": "Total geral ({count|parcela|parcelas})", "sum": ["Valor"]}
}
)rpt"},
    {"RelCPR.rpt", R"rpt({
  "version": 1,
  "title": "Valores Pagos por Despesa",
  "orientation": "landscape",
  "columns": [
    {"field": "DataVenc",     "heading": "Vencto.",      "width": 8,  "format": "date"},
    {"field": "DataPagto",    "heading": "Pagto.",       "width": 8,  "format": "date"},
    {"field": "CliFor",       "heading": "Fornecedor",   "width": 26},
    {"field": "Parcela",      "heading": "Parcela",      "width": 6},
    {"field": "Meio",         "heading": "Forma Pagto.", "width": 11},
    {"field": "NumDocumento", "heading": "Documento",    "width": 10},
    {"field": "Valor",        "heading": "Valor",        "width": 11, "format": "money"},
    {"field": "ValorPago",    "heading": "Valor Pago",   "width": 11, "format": "money"}
  ],
  "group": {
    "field": "Descricao",
    "header": "Despesa: {value}",
    "footer": "Total da despesa ({count|parcela|parcelas})",
    "sum": ["Valor", "ValorPago"],
    "empty": "(sem descrição)"
  },
  "totals": {"label": "Total geral ({count|parcela|parcelas})", "sum": ["Valor", "ValorPago"]}
}
)rpt"},
    {"RelCAPC.rpt", R"rpt({
  "version": 1,
  "title": "Contas a Pagar por Conta",
  "orientation": "landscape",
  "columns": [
    {"field": "DataVenc",     "heading": "Vencto.",      "width": 8,  "format": "date"},
    {"field": "CliFor",       "heading": "Fornecedor",   "width": 24},
    {"field": "Descricao",    "heading": "Descrição",    "width": 24},
    {"field": "Parcela",      "heading": "Parcela",      "width": 6},
    {"field": "Meio",         "heading": "Forma Pagto.", "width": 11},
    {"field": "NumDocumento", "heading": "Documento",    "width": 10},
    {"field": "Valor",        "heading": "Valor",        "width": 11, "format": "money"}
  ],
  "group": {
    "field": "NumCta",
    "header": "Conta: {value}",
    "footer": "Total da conta {value} ({count|parcela|parcelas})",
    "sum": ["Valor"],
    "empty": "(sem conta)"
  },
  "totals": {"label": "Total geral a pagar ({count|parcela|parcelas})", "sum": ["Valor"]}
}
)rpt"},
    {"ChePreE.rpt", R"rpt({
  "version": 1,
  "title": "Cheques Pré-datados Emitidos",
  "subtitle": "Só cheques sem data de pagamento (forma de pagamento com \"cheque\" ou \"chq\")",
  "orientation": "portrait",
  "columns": [
    {"field": "DataVenc",     "heading": "Bom para",     "width": 8,  "format": "date"},
    {"field": "NumDocumento", "heading": "Nº Cheque",    "width": 10},
    {"field": "NumCta",       "heading": "Conta",        "width": 9},
    {"field": "CliFor",       "heading": "Favorecido",   "width": 24},
    {"field": "Parcela",      "heading": "Parcela",      "width": 6},
    {"field": "Valor",        "heading": "Valor",        "width": 11, "format": "money"}
  ],
  "group": {
    "field": "Meio",
    "header": "Forma de pagamento: {value}",
    "footer": "Total de {value} ({count|parcela|parcelas})",
    "sum": ["Valor"],
    "empty": "(não informada)"
  },
  "totals": {"label": "Total geral ({count|parcela|parcelas})", "sum": ["Valor"]},
  "filter": {"field": "Meio", "patterns": ["*cheque*", "*chq*"]}
}
)rpt"},
    {"RelCPF.rpt", R"rpt({
  "version": 1,
  "title": "Contas Pagas por Forma de Pagamento",
  "orientation": "landscape",
  "columns": [
    {"field": "DataPagto",    "heading": "Pagto.",       "width": 8,  "format": "date"},
    {"field": "DataVenc",     "heading": "Vencto.",      "width": 8,  "format": "date"},
    {"field": "CliFor",       "heading": "Fornecedor",   "width": 22},
    {"field": "Descricao",    "heading": "Descrição",    "width": 22},
    {"field": "Parcela",      "heading": "Parcela",      "width": 6},
    {"field": "NumDocumento", "heading": "Documento",    "width": 10},
    {"field": "Valor",        "heading": "Valor",        "width": 11, "format": "money"},
    {"field": "ValorPago",    "heading": "Valor Pago",   "width": 11, "format": "money"},
    {"field": "Saldo",        "heading": "Saldo",        "width": 12, "format": "money"}
  ],
  "group": {
    "field": "Meio",
    "header": "Forma de pagamento: {value}",
    "footer": "Total pago em {value} ({count|parcela|parcelas})",
    "sum": ["Valor", "ValorPago"],
    "empty": "(não informada)"
  },
  "totals": {"label": "Total geral pago ({count|parcela|parcelas})", "sum": ["Valor", "ValorPago"]}
}
)rpt"},
    {"RelCPFG.rpt", R"rpt({
  "version": 1,
  "title": "Contas Pagas",
  "subtitle": "Parcelas pagas em ordem de pagamento",
  "orientation": "landscape",
  "columns": [
    {"field": "DataPagto",    "heading": "Pagto.",       "width": 8,  "format": "date"},
    {"field": "DataVenc",     "heading": "Vencto.",      "width": 8,  "format": "date"},
    {"field": "CliFor",       "heading": "Fornecedor",   "width": 22},
    {"field": "Descricao",    "heading": "Descrição",    "width": 22},
    {"field": "Parcela",      "heading": "Parcela",      "width": 6},
    {"field": "Meio",         "heading": "Forma Pagto.", "width": 11},
    {"field": "NumDocumento", "heading": "Documento",    "width": 10},
    {"field": "Valor",        "heading": "Valor",        "width": 11, "format": "money"},
    {"field": "ValorPago",    "heading": "Valor Pago",   "width": 11, "format": "money"}
  ],
  "totals": {"label": "Total geral pago ({count|parcela|parcelas})", "sum": ["Valor", "ValorPago"]}
}
)rpt"},
    {"RelCT.rpt", R"rpt({
  "version": 1,
  "title": "Despesas por Forma de Pagamento",
  "subtitle": "Situação das parcelas que vencem no período",
  "orientation": "landscape",
  "columns": [
    {"field": "DataVenc",     "heading": "Vencto.",      "width": 8,  "format": "date"},
    {"field": "CliFor",       "heading": "Fornecedor",   "width": 22},
    {"field": "Descricao",    "heading": "Descrição",    "width": 22},
    {"field": "Parcela",      "heading": "Parcela",      "width": 6},
    {"field": "Valor",        "heading": "Valor",        "width": 11, "format": "money"},
    {"field": "DataPagto",    "heading": "Pagto.",       "width": 8,  "format": "date"},
    {"field": "ValorPago",    "heading": "Valor Pago",   "width": 11, "format": "money"},
    {"field": "Observacao",   "heading": "Situação",     "width": 14}
  ],
  "group": {
    "field": "Meio",
    "header": "Forma de pagamento: {value}",
    "footer": "Total de {value} ({count|parcela|parcelas})",
    "sum": ["Valor", "ValorPago"],
    "empty": "(não informada)"
  },
  "totals": {"label": "Total geral ({count|parcela|parcelas})", "sum": ["Valor", "ValorPago"]}
}
)rpt"},
    {"RelCPC.rpt", R"rpt({
  "version": 1,
  "title": "Contas Pagas por Conta",
  "subtitle": "Pagamentos e transferências",
  "orientation": "landscape",
  "sort": ["DataPagto"],
  "columns": [
    {"field": "DataPagto",    "heading": "Data",         "width": 8,  "format": "date"},
    {"field": "CliFor",       "heading": "Fornecedor / Histórico", "width": 24},
    {"field": "Descricao",    "heading": "Descrição",    "width": 22},
    {"field": "Parcela",      "heading": "Parcela",      "width": 6},
    {"field": "Meio",         "heading": "Forma Pagto.", "width": 11},
    {"field": "NumDocumento", "heading": "Documento",    "width": 10},
    {"field": "Valor",        "heading": "Valor",        "width": 11, "format": "money"},
    {"field": "Saldo",        "heading": "Saldo",        "width": 12, "format": "money"}
  ],
  "group": {
    "field": "NumCta",
    "header": "Conta: {value}",
    "footer": "Total da conta {value} ({count|lançamento|lançamentos})",
    "sum": ["Valor"],
    "empty": "(sem conta)"
  },
  "totals": {"label": "Total geral ({count|lançamento|lançamentos})", "sum": ["Valor"]}
}
)rpt"},
};

}  // namespace

// The names come in the table's order, from RelCP.rpt first to RelCPC.rpt last, and each keeps its
// .rpt ending. They are therefore the names that stockLayoutText finds and the file names that
// installStockLayouts writes, and a caller can pass them on as they are.
QStringList stockLayoutNames() {
  QStringList out;
  // Only the first half of each pair is used here. Names are decoded as Latin-1, one character per
  // byte, which is right while they are plain ASCII; an accented letter stored as two UTF-8 bytes
  // would turn into two wrong characters, both in this list and in the installed file's name.
  for (const auto& [name, text] : kLayouts) out << QString::fromLatin1(name);
  return out;
}

// The whole name is compared, ending included, without regard to case: "relcp.rpt" gives the text
// of RelCP.rpt, while "RelCP" alone gives nothing. The result is a copy of its own, so a caller
// may change it without touching the table. The copy stops at the first zero byte of the literal,
// so a layout must not contain one.
QByteArray stockLayoutText(const QString& name) {
  // The first match wins, so two entries whose names differ only in case would leave the later one
  // out of reach. The bytes returned are those of the raw literal: the backslashes before the
  // quotes in the subtitle of ChePreE.rpt are still there, as JSON needs them for a quote inside a
  // string. A straight walk is enough for a table this short.
  for (const auto& [n, text] : kLayouts)
    if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return QByteArray(text);
  // An unknown name is not an error here but gives an empty array. No stock text is empty, so
  // isEmpty() on the result tells an unknown name from a found one, and a caller has to test it
  // before parsing. An entry added with an empty text would blur that difference.
  return {};
}

// Every layout is handed to the writer on each call, with no look at whether a file of that name
// is already in the folder. Failures come out as std::runtime_error with a Portuguese message.
// toStdString makes that message UTF-8, so whoever shows what() must decode it as UTF-8 to keep
// the accents.
void installStockLayouts(const QString& rptDir) {
  // mkpath creates missing parent folders too and also returns true when the folder already
  // exists, so a second call gets past this step. A relative rptDir is taken from the process's
  // current directory. Checking first means that a folder that can't be made is reported as such,
  // before any layout is tried.
  if (!QDir().mkpath(rptDir))
    throw std::runtime_error(QStringLiteral("Não foi possível criar a pasta de relatórios %1").arg(rptDir).toStdString());
  // Files are written in table order and the first failure ends the loop, with nothing undone. If
  // the third one, RelCPD.rpt, fails, RelCP.rpt and RelCPG.rpt have already been written and the
  // seven from RelCPD.rpt's successor on are not tried. Calling again starts over from the first
  // entry.
  for (const auto& [name, text] : kLayouts) {
    // filePath only joins the two parts and adds a slash where one is needed: "rpt" and "rpt/"
    // both lead to "rpt/RelCP.rpt". It would return an absolute name unchanged, ignoring rptDir,
    // so the table's names have to stay bare file names.
    const QString path = QDir(rptDir).filePath(QString::fromLatin1(name));
    // Declared inside the loop so that each file starts with an empty reason and a message can't
    // carry text left from an earlier file.
    QString erro;
    // The false result is what marks a failure; erro only supplies the reason for the message,
    // which also names the full path so that the user can tell which of the layouts was not
    // written.
    if (!os::writeSuiteFile(path, QByteArray(text), &erro))
      throw std::runtime_error(os::cannotWrite("o layout " + path, erro).toStdString());
  }
}

}  // namespace reports
