#include <QSet>
#include <gtest/gtest.h>

#include "login/Credentials.h"

using login::Embaralha;

TEST(Embaralha, KnownInputsGiveTheSuitesLetters) {
  // Worked by hand: bits rotated left by three, bytes last to first, A + nibble.
  // "A" 01000001 -> 00001010 = 0A -> "AK"; "AB" -> 0A 12 -> "BCAK".
  const struct {
    QString in, out;
  } cases[] = {
      {"", ""},
      {"A", "AK"},
      {"AB", "BCAK"},
      {QString::fromUtf8("JOSÉ"), "EKJOHKFC"},
      {QString::fromUtf8("É"), "EO"},  // C9 11001001 -> 01001110 = 4E
      {" ", "AB"},                      // 20 00100000 -> 00000001 = 01
  };
  for (const auto& c : cases) EXPECT_EQ(Embaralha(c.in), c.out) << c.in.toStdString();
}

TEST(Embaralha, TwoLettersAToPPerCharacterAndCaseKept) {
  QString s;
  for (int n = 1; n <= 31; ++n) {
    s += QChar(u"aZ9ÇÿQ~\u20ac"[n % 8]);  // € is one byte of cp1252 too
    const QString e = Embaralha(s);
    ASSERT_EQ(e.size(), 2 * n);
    for (QChar c : e) ASSERT_TRUE(c >= 'A' && c <= 'P') << e.toStdString();
  }
  EXPECT_NE(Embaralha("maria"), Embaralha("MARIA"));
  EXPECT_EQ(Embaralha("MARIA"), Embaralha("MARIA"));
}

TEST(Embaralha, DifferentInputsNeverMeet) {
  // Every text of one and two characters over a mixed alphabet, and texts
  // that differ in one character at every place of a long name.
  const QString alphabet = QString::fromUtf8(" AZaz09ÇçÉéÿ~\x7f\x01");
  QSet<QString> seen;
  int total = 0;
  for (QChar a : alphabet) {
    seen.insert(Embaralha(QString(a)));
    ++total;
    for (QChar b : alphabet) {
      seen.insert(Embaralha(QString(a) + b));
      ++total;
    }
  }
  const QString base = "JOSE DA SILVA XAVIER DE SOUZA";
  for (int i = 0; i < base.size(); ++i) {
    QString other = base;
    other[i] = other[i] == 'Q' ? 'R' : 'Q';
    seen.insert(Embaralha(other));
    ++total;
  }
  seen.insert(Embaralha(base));
  ++total;
  EXPECT_EQ(seen.size(), total);
}

TEST(Embaralha, LongInputsAreScrambledFromTheirFirst31Characters) {
  const QString thirtyOne(31, 'X');
  EXPECT_EQ(Embaralha(thirtyOne + "Y").size(), 62);
  EXPECT_EQ(Embaralha(thirtyOne + "Y"), Embaralha(thirtyOne));
  EXPECT_EQ(Embaralha(QString(100000, QChar(0x4E2D))).size(), 62);  // not in cp1252: '?' each
}

TEST(Credentials, UpperCasingChangesOnlyAToZ) {
  EXPECT_EQ(login::upperCase(QString::fromUtf8("joão da silva ç 1a")), QString::fromUtf8("JOãO DA SILVA ç 1A"));
}

TEST(Credentials, ModuleRightIsTheInitialPlusTheOffsetAtTheSeventhCharacter) {
  const QChar rightOfM = QChar('M' + login::kRightOffset);
  const struct {
    QString access, name;
    bool ok;
  } cases[] = {
      {"", "MARIA", false},
      {"ABCDEF", "MARIA", false},                     // six characters
      {QString("      ") + rightOfM, "MARIA", true}, // exactly seven
      {QString("NNNNNN") + rightOfM + "NNN", "MARIA", true},
      {QString("NNNNNN") + rightOfM + "NNN", "PAULO", false},
      {QString("NNNNNNM"), "MARIA", false},            // the initial itself is no right
      {QString("      ") + rightOfM, "", false},
      // One byte, wrapping: 0xFD + 5 = 0x02.
      {QString("      ") + QChar(0x02), QString::fromUtf8("ýVO"), true},
      // Accented initials are compared by their cp1252 code: É (C9) + 5 = Î (CE).
      {QString("      ") + QChar(0xCE), QString::fromUtf8("ÉDSON"), true},
      {QString("      ") + QChar(0x4E2D), "MARIA", false},  // not a cp1252 character
  };
  for (const auto& c : cases)
    EXPECT_EQ(login::hasModuleRight(c.access, c.name), c.ok) << c.access.toStdString() << " " << c.name.toStdString();
}

TEST(Credentials, AccessWrittenForAUserPassesTheCheckOnlyWithTheRight) {
  for (const char* name : {"MARIA", "ZÉ", "ÿVES", "1ABC"}) {
    const QString n = QString::fromUtf8(name);
    const QString withRight = login::userAccess(n, true);
    EXPECT_EQ(withRight.size(), 10);
    EXPECT_TRUE(login::hasModuleRight(withRight, n)) << name;
    EXPECT_FALSE(login::hasModuleRight(login::userAccess(n, false), n)) << name;
  }
}

TEST(Credentials, Cp1252BothWays) {
  const QString s = QString::fromUtf8("JOSÉ € ç");
  EXPECT_EQ(login::toCp1252(s), QByteArray("JOS\xC9 \x80 \xE7"));
  EXPECT_EQ(login::fromCp1252(login::toCp1252(s)), s);
  EXPECT_EQ(login::toCp1252(QString::fromUtf8("a中b")), QByteArray("a?b"));
  EXPECT_FALSE(login::fitsCp1252(QString::fromUtf8("a中b")));
}
