// A suite folder in a temporary directory with the parameter and user
// tables written by our engine, a fixed clock and recorded messages.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "data/Form1Tables.h"
#include "data/Schema.h"
#include "login/Login.h"
#include "login/Usuarios.h"
#include "os/Clock.h"
#include "helpers/RecordingSink.h"
#include "store/Engine.h"
#include "helpers/SuiteEngine.h"

class LoginFixture : public SuiteEngineTest {
 protected:
  void SetUp() override {
    SuiteEngineTest::SetUp();
    if (HasFatalFailure()) return;
    tables = std::make_unique<data::Form1Tables>(*engine);
    setParameters(/*op16=*/1, "5");
    writeUsers({});
    ctx = std::make_unique<login::LoginContext>(
        login::LoginContext{*engine, *tables, clock, sink, dir.path() + "/programa"});
  }

  // Parsist with its log switch, Parsist2 with its idle limit (text).
  void setParameters(int op16, const char* op109) {
    data::writeSuiteTable(*engine, *data::layoutOf("Parsist.DB"),
                          {{px::Value::integer(0), px::Value::integer(op16), px::Value::text("Drogaria")}});
    data::writeSuiteTable(*engine, *data::layoutOf("Parsist2.DB"),
                          {{*op109 ? px::Value::text(op109) : px::Value::null()}});
  }

  // Usuarios holding exactly these records (key, Senha, Acesso), sorted by key here.
  void writeUsers(std::vector<std::vector<px::Value>> recs) {
    std::sort(recs.begin(), recs.end(), [](const auto& a, const auto& b) { return a[0].s < b[0].s; });
    data::writeSuiteTable(*engine, *data::layoutOf("Usuarios.DB"), recs);
  }

  void addUser(const QString& name, const QString& password, bool hasRight = true) {
    login::addUser(*engine, name, password, hasRight);
  }

  QString path(const QString& rel) const { return QDir(dir.path()).filePath(rel); }
  QByteArray contents(const QString& rel) const {
    QFile f(path(rel));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
  }
  void writeFile(const QString& rel, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path(rel)).absolutePath());
    QFile f(path(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void em(int h, int m, int s, QDate d = QDate(2026, 12, 16)) { clock.set(QDateTime(d, QTime(h, m, s))); }

  std::unique_ptr<data::Form1Tables> tables;
  os::FixedClock clock{QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7))};
  testutil::RecordingSink sink;
  std::unique_ptr<login::LoginContext> ctx;
};
