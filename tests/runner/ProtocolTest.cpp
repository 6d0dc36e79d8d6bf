/*
 * Checks the one-line JSON messages exchanged with the viewer: encode writes a Message, and decode
 * reads it back or returns nothing and gives a reason. Requests and replies are compared after a
 * round trip, while hand-written lines cover day numbers given as dates or as plain numbers, and
 * input that must be refused. The server name is checked as well, through an environment variable
 * that belongs to the whole process and so has to be cleared afterwards.
 */
#include <gtest/gtest.h>

#include "runner/Protocol.h"

namespace runner::proto {
namespace {

TEST(Protocol, LoadRoundTrips) {
  Message m;
  m.type = Type::Load;
  m.request.layoutPath = QString::fromUtf8("/home/ana/zeduziri/rpt/Relatório.rpt");
  m.request.tablePath = "/home/ana/zeduziri/DADOS/TABCPR.db";
  m.request.reportCode = 7;
  m.request.periodStart = 46082;  // 01/03/2026
  // Thirty days after the start: 31/03/2026.
  m.request.periodEnd = 46112;
  const QByteArray line = encode(m);
  EXPECT_TRUE(line.endsWith('\n'));
  // The newline marks the end of a message, so one inside the JSON would split it in two for the
  // reader.
  EXPECT_EQ(line.count('\n'), 1);
  EXPECT_TRUE(line.contains("\"start\":\"01/03/2026\"")) << line.constData();
  const auto back = decode(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type, Type::Load);
  EXPECT_EQ(back->request.layoutPath, m.request.layoutPath);
  EXPECT_EQ(back->request.tablePath, m.request.tablePath);
  EXPECT_EQ(back->request.reportCode, 7);
  EXPECT_EQ(back->request.periodStart, 46082);
  EXPECT_EQ(back->request.periodEnd, 46112);
}

TEST(Protocol, RepliesRoundTrip) {
  for (Type t : {Type::Ok, Type::Busy, Type::Ping, Type::Quit}) {
    Message m;
    m.type = t;
    const auto back = decode(encode(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, t);
  }
  // Kept out of the loop because this reply also carries a text, which has to survive with its
  // accents.
  Message e;
  e.type = Type::Error;
  e.message = QString::fromUtf8("Layout inválido: linha 3");
  EXPECT_EQ(decode(encode(e))->message, e.message);
}

TEST(Protocol, DayNumbersAreAcceptedToo) {
  // One end of the period comes as a number and the other as a date; both must end up as day
  // numbers.
  const auto m = decode(R"~({"v":1,"type":"load","layout":"a.rpt","start":46082,"end":"31/03/2026"})~");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->request.periodStart, 46082);
  EXPECT_EQ(m->request.periodEnd, 46112);
}

TEST(Protocol, RefusesWhatDoesNotParse) {
  // Among the loads, 31/02/2026 is well formed but no real day, and the code "7" is text where a
  // number is wanted.
  const char* bad[] = {
      "",
      "not json",
      "{\"v\":1,\"type\":\"load\"",                          // cut short
      R"~({"type":"ping"})~",                                 // no version
      R"~({"v":2,"type":"ping"})~",                           // other version
      R"~({"v":"1","type":"ping"})~",                         // version as text
      R"~({"v":1,"type":"print"})~",                          // unknown type
      R"~({"v":1,"type":"load"})~",                           // no layout
      R"~({"v":1,"type":"load","layout":"a.rpt","start":"31/02/2026"})~",
      R"~({"v":1,"type":"load","layout":"a.rpt","code":"7"})~",
      R"~([1,2,3])~",
  };
  for (const char* b : bad) {
    // Fresh for each line, so a reason left by an earlier one cannot pass for this one's.
    QString why;
    EXPECT_FALSE(decode(b, &why)) << b;
    EXPECT_FALSE(why.isEmpty()) << b;
  }
  QString why;
  EXPECT_FALSE(decode(QByteArray(kMaxLine + 10, ' '), &why));
}

TEST(Protocol, ServerNameIsPerUserUnlessOverridden) {
  // A value set in the caller's environment would otherwise decide the first two checks.
  qunsetenv("RELCP_VIEWER_SERVER");
  EXPECT_TRUE(defaultServerName().startsWith("relcp-viewer-"));
  EXPECT_GT(defaultServerName().size(), QString("relcp-viewer-").size());
  qputenv("RELCP_VIEWER_SERVER", "relcp-teste-1");
  EXPECT_EQ(defaultServerName(), "relcp-teste-1");
  // Later tests in the same process must not find the override still set.
  qunsetenv("RELCP_VIEWER_SERVER");
}

TEST(Protocol, ViewOptionsAndAgingRangesRoundTrip) {
  Message m;
  m.type = Type::Load;
  m.request.tablePath = "/x/DADOS/TABCPR.db";
  m.request.periodEnd = 46112;
  m.request.supplier = QString::fromUtf8("distribuidora*");
  m.request.summary = true;
  m.request.agingRanges = {15, 45};
  const auto back = decode(encode(m));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->request.layoutPath.isEmpty());  // aged payables need no layout
  EXPECT_EQ(back->request.supplier, m.request.supplier);
  EXPECT_TRUE(back->request.summary);
  EXPECT_EQ(back->request.agingRanges, (QVector<int>{15, 45}));
  QString why;
  // A load with a table but neither layout nor ranges is refused; ranges must be whole numbers and
  // at least one, and summary must be a JSON boolean, not 1.
  for (const char* bad : {R"~({"v":1,"type":"load","table":"t.db"})~", R"~({"v":1,"type":"load","ranges":[30.5]})~",
                          R"~({"v":1,"type":"load","ranges":[]})~", R"~({"v":1,"type":"load","layout":"a.rpt","summary":1})~"})
    EXPECT_FALSE(decode(bad, &why)) << bad;
}

}  // namespace
}  // namespace runner::proto
