// The main function of every test binary: GoogleTest's own, plus one closing line when every case
// that ran was skipped, by which ctest tells a skipped suite from a passed one (a pattern over
// GoogleTest's own output would also match a suite where one case was skipped and another failed).
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const auto& run = *::testing::UnitTest::GetInstance();
  if (status == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count()) {
    std::printf("%s\n", BRENLO_ALL_SKIPPED_LINE);
  }
  return status;
}
