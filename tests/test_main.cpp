// Test entry shared by every test program: a QApplication exists for the
// tests that need one (offscreen unless the caller chose a platform).
#include <QApplication>
#include <gtest/gtest.h>

#include "helpers/SkipsFailInCi.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  testutil::failSkipsInCi();
  return RUN_ALL_TESTS();
}
