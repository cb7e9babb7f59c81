/*
 * Writes files through WriteFileWhole and checks both the target and what lies around it:
 * permissions, links, pipes, folders and a leftover temporary. An empty return string means
 * success, and other text is the reason for the failure. Names are relative, so each test creates
 * its TempWorkDir first.
 */
#include "common/whole_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempWorkDir;
using testing::WriteFile;

TEST(WholeFile, ReplacesAFileAndKeepsItsPermissions) {
  TempWorkDir dir;
  WriteFile("results.csv", "old table\n");
  // Owner-only access (0600) is narrower than the 0644 a new file gets under the common umask 022,
  // so a replacement that lost the old mode would show.
  fs::permissions("results.csv", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(WriteFileWhole("results.csv", "name,A1111H\n"), "");
  EXPECT_EQ(ReadFile("results.csv"), "name,A1111H\n");
  EXPECT_EQ(fs::status("results.csv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::string text;
  ASSERT_TRUE(ReadWholeFile("results.csv", &text));
  EXPECT_EQ(text, "name,A1111H\n");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);  // result/ and the file
}

TEST(WholeFile, ALinkStaysALinkAndItsFileIsReplaced) {
  TempWorkDir dir;
  fs::create_directory("studies");
  WriteFile("studies/p2.json", "{}\n");
  fs::create_symlink("studies/p2.json", "latest.json");
  EXPECT_EQ(WriteFileWhole("latest.json", "{\"converged\": true}\n"), "");
  EXPECT_TRUE(fs::is_symlink("latest.json"));
  EXPECT_EQ(ReadFile("studies/p2.json"), "{\"converged\": true}\n");
  // A link to a file not yet there makes the file, as opening it would.
  fs::create_symlink("studies/p1.json", "next.json");
  EXPECT_EQ(WriteFileWhole("next.json", "{}\n"), "");
  EXPECT_TRUE(fs::is_symlink("next.json"));
  EXPECT_EQ(ReadFile("studies/p1.json"), "{}\n");
}

TEST(WholeFile, WhatIsNotARegularFileIsLeftAsItIs) {
  TempWorkDir dir;
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  // Nobody reads this pipe, so an ordinary blocking open for writing would hang the test; the
  // refusal has to come before that.
  const std::string why = WriteFileWhole("pipe", "text\n");
  EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_fifo("pipe"));
  fs::create_directory("folder");
  EXPECT_NE(WriteFileWhole("folder", "text\n"), "");
  EXPECT_TRUE(fs::is_directory("folder"));
}

TEST(WholeFile, AStaleTemporaryThatIsALinkDoesNotReachItsTarget) {
  TempWorkDir dir;
  WriteFile("precious.txt", "keep me\n");
  // The name ends in this process's id because WriteFileWhole runs in the same process. Writing
  // through the planted link would overwrite precious.txt.
  fs::create_symlink("precious.txt", "out.txt.part" + std::to_string(::getpid()));
  EXPECT_EQ(WriteFileWhole("out.txt", "new\n"), "");
  EXPECT_EQ(ReadFile("out.txt"), "new\n");
  EXPECT_EQ(ReadFile("precious.txt"), "keep me\n");
}

TEST(WholeFile, AFolderThatIsNotThereIsAReasonNotAFile) {
  TempWorkDir dir;
  EXPECT_NE(WriteFileWhole("no-such-folder/out.txt", "x\n"), "");
  // The missing parent folder must not be created on the way to the failure.
  EXPECT_FALSE(fs::exists("no-such-folder"));
}

}  // namespace
}  // namespace bemhom
