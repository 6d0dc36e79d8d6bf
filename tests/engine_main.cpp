// Test entry of the engine's tests: no Qt, so that they build for Windows as
// well; a child process started by a test runs its role instead.
#include <gtest/gtest.h>

#include "helpers/ChildProcess.h"
#include "helpers/SkipsFailInCi.h"

int main(int argc, char** argv) {
  int status = 0;
  if (testutil::runRoleIfAsked(argc, argv, status)) return status;
  ::testing::InitGoogleTest(&argc, argv);
  testutil::failSkipsInCi();
  return RUN_ALL_TESTS();
}
