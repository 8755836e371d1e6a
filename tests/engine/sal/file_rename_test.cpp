#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TempDir.h"
#include "sal/file.h"

namespace qoz::sal {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SalFile, RenameReplacesTheTargetInOneStep) {
  test::TempDir dir;
  std::ofstream(dir / "new.tmp", std::ios::binary) << "new";
  std::ofstream(dir / "file.dat", std::ios::binary) << "old contents";
  EXPECT_TRUE(FileRename((dir / "new.tmp").c_str(), (dir / "file.dat").c_str()));
  EXPECT_EQ(ReadFile(dir / "file.dat"), "new");
  EXPECT_EQ(access((dir / "new.tmp").c_str(), F_OK), -1);

  EXPECT_FALSE(FileRename((dir / "missing").c_str(), (dir / "file.dat").c_str()));
  EXPECT_EQ(ReadFile(dir / "file.dat"), "new");
  EXPECT_FALSE(FileRename(nullptr, (dir / "file.dat").c_str()));
  EXPECT_FALSE(FileRename((dir / "file.dat").c_str(), nullptr));
}

TEST(SalFile, RemoveTreeTakesAFolderWholeAndNeverFollowsALink) {
  test::TempDir dir;
  std::filesystem::create_directories(std::string(dir / "tree/a/b"));
  std::filesystem::create_directories(std::string(dir / "outside"));
  std::ofstream(dir / "tree/a/b/file", std::ios::binary) << "x";
  std::ofstream(dir / "outside/kept", std::ios::binary) << "y";
  std::filesystem::create_directory_symlink(std::string(dir / "outside"), std::string(dir / "tree/link"));
  EXPECT_TRUE(RemoveTree((dir / "tree").c_str()));
  EXPECT_EQ(access((dir / "tree").c_str(), F_OK), -1);
  EXPECT_EQ(ReadFile(dir / "outside/kept"), "y");
  std::ofstream(dir / "single", std::ios::binary) << "z";
  EXPECT_TRUE(RemoveTree((dir / "single").c_str()));
  EXPECT_TRUE(RemoveTree((dir / "never-there").c_str()));
  EXPECT_FALSE(RemoveTree(nullptr));
  EXPECT_FALSE(RemoveTree(""));
}

}  // namespace
}  // namespace qoz::sal
