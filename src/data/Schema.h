// Field layouts of the tables: the module's three work tables as the module
// makes them, and the suite's tables as the suite makes them (the demo suite
// and the tests write these; the module itself reads any layout a file has).
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "paradox/PxTable.h"

namespace store {
class Engine;
}

namespace data {

std::vector<px::FieldDef> tabCprFields();
std::vector<px::FieldDef> despConsFields();
std::vector<px::FieldDef> periodoFields();

// One table file of the suite: its place ("NUVFDADOS", "ZEDUZIRI" or the
// workstation folder "DADOS"), its fields and its leading key fields.
struct TableLayout {
  QString file;
  QString place;
  std::vector<px::FieldDef> fields;
  uint16_t keyFields = 0;
};

// Every table file the window's components name, one entry per file.
const std::vector<TableLayout>& suiteLayouts();
// The layout of `file` (letter case ignored), or nullptr.
const TableLayout* layoutOf(const QString& file);

// The folder of a layout's place in the engine's suite (created when missing).
QString folderOf(store::Engine& engine, const TableLayout& l);
// Writes the table of `l` anew in its place holding `records`, which come
// sorted by key when the table is keyed. Big tables get bigger blocks.
void writeSuiteTable(store::Engine& engine, const TableLayout& l, const std::vector<std::vector<px::Value>>& records);

// Makes TABCPR.db and Periodo.DB in the workstation folder and DespCons.db on
// NUVFDADOS, empty; existing files are replaced. Folders are created.
void createWorkTables(store::Engine& engine);

}  // namespace data
