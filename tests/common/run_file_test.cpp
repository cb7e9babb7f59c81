/*
 * Checks that opening a RunFile creates a missing file but leaves the text of an existing one
 * alone until a line is written, which then replaces it. Each test works in its own TempWorkDir.
 */
#include "common/run_file.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::TempWorkDir;
using testing::WriteFile;

TEST(RunFile, CreatesAnAbsentFileEmpty) {
  TempWorkDir dir;
  RunFile f;
  ASSERT_TRUE(f.Open("log.txt"));
  EXPECT_TRUE(std::filesystem::exists("log.txt"));
  EXPECT_EQ(ReadFile("log.txt"), "");
}

TEST(RunFile, KeepsOldContentUntilTheFirstLineIsWritten) {
  TempWorkDir dir;
  WriteFile("log.txt", "report of an earlier run\n");
  RunFile f;
  ASSERT_TRUE(f.Open("log.txt"));
  // No line is pending yet, so this flush must not truncate the old report.
  f.Flush();
  EXPECT_EQ(ReadFile("log.txt"), "report of an earlier run\n");
  f.Line("AFLAG");
  f.Line(" 16 1E-12");
  f.Flush();
  EXPECT_EQ(ReadFile("log.txt"), "AFLAG\n 16 1E-12\n");
  f.Close();
  EXPECT_EQ(ReadFile("log.txt"), "AFLAG\n 16 1E-12\n");
}

TEST(RunFile, AFileNeverWrittenKeepsItsContentAfterClose) {
  TempWorkDir dir;
  WriteFile("err.txt", "IFAIL\n 3\n");
  {
    // The inner scope destroys f before the file is read, without a call to Close.
    RunFile f;
    ASSERT_TRUE(f.Open("err.txt"));
  }
  EXPECT_EQ(ReadFile("err.txt"), "IFAIL\n 3\n");
}

TEST(RunFile, OpenFailsWhereTheFileCannotBeCreated) {
  TempWorkDir dir;
  RunFile f;
  EXPECT_FALSE(f.Open("no-such-directory/log.txt"));
}

}  // namespace
}  // namespace bemhom
