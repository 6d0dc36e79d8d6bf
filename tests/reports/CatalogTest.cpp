// The catalog's rows agree with each other and with the layouts that ship:
// a typo in a button or layout name would otherwise surface only in the window.
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include "reports/StockLayouts.h"
#include "reports/Catalog.h"

namespace {

TEST(Catalog, CodesAndButtonsAreUniqueAndEveryRowHasABuilder) {
  QSet<int> codes;
  QSet<QString> buttons;
  for (const reports::ReportEntry& e : reports::kCatalog) {
    EXPECT_FALSE(codes.contains(e.code)) << e.code;
    EXPECT_FALSE(buttons.contains(e.button)) << e.button;
    codes.insert(e.code);
    buttons.insert(e.button);
    EXPECT_TRUE(QString(e.button).startsWith("BitBtn")) << e.code;
    EXPECT_NE(e.builder, nullptr) << e.code;
    EXPECT_EQ(reports::builderFor(e.code), e.builder) << e.code;
    EXPECT_EQ(reports::findReport(e.code), &e) << e.code;
  }
  EXPECT_EQ(reports::findReport(0), nullptr);
  EXPECT_EQ(reports::builderFor(10), nullptr);
}

TEST(Catalog, ListingsRunAStockLayoutAndChartsNone) {
  const QStringList stock = reports::stockLayoutNames();
  QStringList used;
  for (const reports::ReportEntry& e : reports::kCatalog) {
    EXPECT_EQ(reports::isChart(e.code), e.chart) << e.code;
    if (e.chart) {
      EXPECT_EQ(e.layout, nullptr) << e.code;
      EXPECT_STREQ(e.caption, "") << e.code;  // the button shows the chart picture
      continue;
    }
    ASSERT_NE(e.layout, nullptr) << e.code;
    EXPECT_TRUE(stock.contains(e.layout)) << e.code << " " << e.layout;
    EXPECT_STRNE(e.caption, "") << e.code;
    used << e.layout;
  }
  // Every layout that ships belongs to one listing.
  used.sort();
  QStringList all = stock;
  all.sort();
  EXPECT_EQ(used, all);
  EXPECT_FALSE(reports::isChart(0));
}

}  // namespace
