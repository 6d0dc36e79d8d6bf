// What a cache of keys is proven against: the check values of a table's
// blocks change with their headers and key bytes and with nothing else, and
// the chain found with them is the one a walk finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "helpers/TempDir.h"
#include "paradox/Checksum.h"
#include "paradox/PxTable.h"

namespace fs = std::filesystem;
using px::FieldType;
using px::Value;

namespace {

std::vector<Value> row(int64_t key, const std::string& other) { return {Value::integer(key), Value::text(other)}; }

TEST(Checksum, IsTheXxh64OfItsBytes) {
  EXPECT_EQ(px::checksum("", 0), 0xEF46DB3751D8E999ULL);
  EXPECT_EQ(px::checksum("a", 1), 0xD24EC4F1A98C6E5BULL);
  const std::string longer(100, 'x');
  EXPECT_NE(px::checksum(longer.data(), longer.size()), px::checksum(longer.data(), longer.size() - 1));
}

TEST(Contents, BlockValuesFollowHeadersAndKeysOnly) {
  testutil::TempDir dir;
  const fs::path file = dir.path() / "chaves.db";
  std::vector<std::vector<Value>> recs;
  for (int i = 0; i < 500; ++i) recs.push_back(row(i, "linha " + std::to_string(i)));
  px::CreateOptions opt;
  opt.blockSize = 1024;
  px::PxTable::create(file, {{"Chave", FieldType::Long, 4}, {"Outro", FieldType::Alpha, 40}}, opt, recs);
  const auto contents = [&] { return px::PxTable::open(file, px::OpenMode::ReadOnly)->contents({0}); };

  const px::PxTable::Contents first = contents();
  ASSERT_TRUE(first.agrees);
  uint32_t inChain = 0;
  for (const auto& b : first.chain) inChain += b.count;
  EXPECT_EQ(inChain, 500u);
  {
    // The chain found is taken as the table's: its records read as written.
    auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
    t->contents({0});
    EXPECT_TRUE(t->chainKnown());
    EXPECT_EQ(t->recordCount(), 500u);
    EXPECT_EQ(t->record(499).integer(0), 499);
  }

  const auto changedBlocks = [&](const px::PxTable::Contents& now) {
    size_t n = 0;
    for (size_t i = 0; i < std::max(now.sums.size(), first.sums.size()); ++i)
      n += i >= now.sums.size() || i >= first.sums.size() || now.sums[i] != first.sums[i];
    return n;
  };
  auto w = px::PxTable::open(file, px::OpenMode::ReadWrite);
  w->update(250, row(250, "outra coisa"));
  EXPECT_EQ(changedBlocks(contents()), 0u) << "a field outside the key";
  w->update(250, row(-7, "outra coisa"));
  EXPECT_EQ(changedBlocks(contents()), 1u) << "the key of one record";
  EXPECT_EQ(contents().chain, first.chain);
  w->append(row(500, "nova"));
  const px::PxTable::Contents grown = contents();
  EXPECT_GE(changedBlocks(grown), 1u);
  uint32_t after = 0;
  for (const auto& b : grown.chain) after += b.count;
  EXPECT_EQ(after, 501u);
  // blockSums gives the values contents() gives, block by block.
  std::vector<uint32_t> numbers;
  for (const auto& b : grown.chain) numbers.push_back(b.number);
  std::sort(numbers.begin(), numbers.end());
  const std::vector<uint64_t> sums = w->blockSums(numbers, {0});
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(sums[i], grown.sums[numbers[i] - 1]) << numbers[i];
}

}  // namespace
