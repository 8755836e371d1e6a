#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
}  // namespace qoz::sal
