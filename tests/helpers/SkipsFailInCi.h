// In a CI run (CI set, as CI services and .ci/run set it) a skipped test
// fails: a green CI run means every test ran. Elsewhere a test may still skip
// for want of a tool or of the sample tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testutil {

inline bool runningInCi() {
  const char* v = std::getenv("CI");
  if (!v) return false;
  const std::string s(v);
  return !s.empty() && s != "0" && s != "false";
}

class SkipsFailInCi : public ::testing::EmptyTestEventListener {
  // Listeners hear a test's end in reverse order: this one before the
  // printer, which then reports the test as failed, not skipped.
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const ::testing::TestResult* r = info.result();
    if (!r->Skipped()) return;
    std::string why;
    for (int i = 0; i < r->total_part_count(); ++i)
      if (r->GetTestPartResult(i).skipped()) why = r->GetTestPartResult(i).message();
    ADD_FAILURE() << "skipped in a CI run (CI=" << std::getenv("CI") << "): " << why;
  }
};

// Call after InitGoogleTest.
inline void failSkipsInCi() {
  if (runningInCi()) ::testing::UnitTest::GetInstance()->listeners().Append(new SkipsFailInCi);
}

}  // namespace testutil
