// The one rule for file names: letter case ignored, accented letters
// included, and two entries that differ only in case are an error.
#include <gtest/gtest.h>

#include "helpers/TempDir.h"
#include <filesystem>
#include <fstream>

#include "os/File.h"
#include "paradox/PxError.h"

namespace fs = std::filesystem;

TEST(Names, FoundWhateverTheLetterCaseAndTwinsRefused) {
  testutil::TempDir tmp;
  const fs::path dir = tmp.path();
  for (const char* n : {"Relatório.rpt", "TabCPR.db", "Par.db", "PAR.DB"})
    std::ofstream(dir / testutil::pathFromUtf8(n)) << "x";
  // A file system that ignores letter case itself (Windows) cannot hold the twins.
  const bool twins = std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == 4;

  EXPECT_EQ(os::findEntryIgnoringCase(dir, "RELATÓRIO.RPT"), "Relatório.rpt");
  EXPECT_EQ(os::findEntryIgnoringCase(dir, "tabcpr.DB"), "TabCPR.db");
  EXPECT_EQ(os::findEntryIgnoringCase(dir, "Nada.db"), std::nullopt);
  EXPECT_EQ(os::findEntryIgnoringCase(dir / "naoha", "TabCPR.db"), std::nullopt);
  EXPECT_EQ(os::findCaseInsensitive(dir / "TABCPR.DB"), dir / "TabCPR.db");
  EXPECT_FALSE(os::sameNameIgnoringCase("Relatorio", "Relatório"));
  if (!twins) return;
  try {
    os::findEntryIgnoringCase(dir, "Par.db");  // even the exact spelling: which one is meant?
    ADD_FAILURE() << "no error for two names that differ only in case";
  } catch (const px::EngineError& e) {
    EXPECT_EQ(e.kind(), px::ErrorKind::InvalidArgument);
    EXPECT_NE(std::string(e.what()).find("diferem apenas em maiúsculas e minúsculas"), std::string::npos);
  }
}
