// Field layouts of the tables: the module's three work tables as the module
// makes them, and the suite's tables as the suite makes them (the demo suite
// and the tests write these; the module itself reads any layout a file has).
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/paradox/PxTable.h"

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

// Makes TABCPR.db and Periodo.DB in the workstation folder and DespCons.db on
// NUVFDADOS, empty; existing files are replaced. Folders are created.
void createWorkTables(store::Engine& engine);

}  // namespace data
