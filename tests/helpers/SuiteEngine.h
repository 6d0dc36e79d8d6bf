// A test's own suite folder with the engine on it and the module's indexes
// registered; the fixtures of the window, the menu and the login start here.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "data/Form1Tables.h"
#include "store/Engine.h"

// What a builder was asked for: its code and period.
struct BuilderCall {
  int code;
  double start;
  double end;
};

class SuiteEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    engine = std::make_unique<store::Engine>(dir.path());
    data::registerIndexes(*engine);
  }

  QTemporaryDir dir;
  std::unique_ptr<store::Engine> engine;
};
