#include "sal/file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"

namespace qoz::sal {
namespace {

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SalFile, OpenModes) {
  test::TempDir dir;
  const std::string path = dir / "data.bin";
  salHandle h;

  EXPECT_FALSE(FileOpen(h, path.c_str(), FILE_MODE_READ));       // missing
  EXPECT_FALSE(FileOpen(h, path.c_str(), FILE_MODE_READ_WRITE));  // must exist
  EXPECT_TRUE(h.IsEmpty());

  ASSERT_TRUE(FileOpen(h, path.c_str(), FILE_MODE_WRITE));
  EXPECT_TRUE(h.Is<qoz::file>());
  EXPECT_EQ(FileWrite(h, "hello world", 11), 11);
  // Written data reaches the file before the close.
  EXPECT_EQ(ReadFile(path), "hello world");
  EXPECT_EQ(FileClose(h), 0);
  EXPECT_TRUE(h.IsEmpty());
  EXPECT_EQ(FileClose(h), 0);

  ASSERT_TRUE(FileOpen(h, path.c_str(), FILE_MODE_READ));
  char buf[32] = {};
  EXPECT_EQ(FileRead(h, buf, 32), 11);  // fewer at the end
  EXPECT_EQ(std::string(buf), "hello world");
  EXPECT_EQ(FileWrite(h, "x", 1), 0);  // read-only
  FileClose(h);

  ASSERT_TRUE(FileOpen(h, path.c_str(), FILE_MODE_READ_WRITE));
  EXPECT_EQ(FileWrite(h, "J", 1), 1);
  FileClose(h);
  EXPECT_EQ(ReadFile(path), "Jello world");

  ASSERT_TRUE(FileOpen(h, path.c_str(), FILE_MODE_APPEND));
  EXPECT_TRUE(FileSeek(h, 0, FILE_ORIGIN_START));
  EXPECT_EQ(FileRead(h, buf, 5), 5);
  EXPECT_EQ(FileWrite(h, "!", 1), 1);  // lands at the end whatever the position
  FileClose(h);
  EXPECT_EQ(ReadFile(path), "Jello world!");

  ASSERT_TRUE(FileOpen(h, path.c_str(), FILE_MODE_WRITE));  // truncates
  FileClose(h);
  EXPECT_EQ(ReadFile(path), "");

  for (int bad : {4, -1, 99}) {
    EXPECT_FALSE(FileOpen(h, path.c_str(), bad));
    EXPECT_TRUE(h.IsEmpty());
  }
  EXPECT_FALSE(FileOpen(h, nullptr, FILE_MODE_READ));
}

TEST(SalFile, WriteThatCannotReachTheDiskIsNotCounted) {
  test::TempDir dir;
  const std::string path = dir / "full.bin";
  salHandle h;
  ASSERT_TRUE(FileOpen(h, path.c_str(), FILE_MODE_WRITE));
  // A file-size limit stands in for a full disk: the data fits the stdio buffer but not the file.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int written = FileWrite(h, "0123456789", 10);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  FileClose(h);
  EXPECT_LT(written, 10);
}

TEST(SalFile, SeekTellAndSize) {
  test::TempDir dir;
  const std::string path = dir / "seek.bin";
  WriteFile(path, "0123456789");
  salHandle h;
  ASSERT_TRUE(FileOpen(h, path.c_str(), FILE_MODE_READ));

  struct TStep {
    s32 offset;
    int origin;
    bool ok;
    int position;
  };
  const TStep steps[] = {
      {4, FILE_ORIGIN_START, true, 4}, {3, FILE_ORIGIN_CURRENT, true, 7}, {-2, FILE_ORIGIN_CURRENT, true, 5},
      {-1, FILE_ORIGIN_END, true, 9},  {0, FILE_ORIGIN_START, true, 0},   {5, 7, true, 0},  // unknown origin: stays
      {-3, FILE_ORIGIN_START, false, 0},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(std::to_string(s.offset) + " from " + std::to_string(s.origin));
    EXPECT_EQ(FileSeek(h, s.offset, s.origin), s.ok);
    EXPECT_EQ(FileTell(h), s.position);
  }

  EXPECT_TRUE(FileSeek(h, 6, 12345, FILE_ORIGIN_START));
  EXPECT_EQ(FileGetSize(h), 10u);
  EXPECT_EQ(FileTell(h), 6);  // the size leaves the position alone
  char c = 0;
  EXPECT_EQ(FileRead(h, &c, 1), 1);
  EXPECT_EQ(c, '6');
  FileClose(h);

  salHandle empty;
  EXPECT_EQ(FileGetSize(empty), 0u);
  EXPECT_EQ(FileTell(empty), -1);
  EXPECT_EQ(FileRead(empty, &c, 1), 0);
  EXPECT_FALSE(FileSeek(empty, 0, FILE_ORIGIN_START));
}

TEST(SalFile, DateIsTheLocalModificationTime) {
  test::TempDir dir;
  const std::string path = dir / "dated.bin";
  WriteFile(path, "x");
  // 2014-03-07 13:45:31 local time.
  std::tm t{};
  t.tm_year = 114;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 31;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  salHandle h;
  ASSERT_TRUE(FileOpen(h, path.c_str(), FILE_MODE_READ));
  TDateTime d = FileGetDate(h);
  EXPECT_EQ(d.Year(), 2014u);
  EXPECT_EQ(d.Month(), 3u);
  EXPECT_EQ(d.Day(), 7u);
  EXPECT_EQ(d.Hour(), 13u);
  EXPECT_EQ(d.Minute(), 45u);
  EXPECT_EQ(d.Second(), 31u);
  EXPECT_EQ(d.mWords[0] & 0x1FFFFFFu, 0u);
  TDateTime out;
  EXPECT_EQ(FileGetTime(out, h), d);
  EXPECT_EQ(out, d);
  FileClose(h);
}

TEST(SalFile, DeleteAndMakeDir) {
  test::TempDir dir;
  const std::string file = dir / "gone.txt";
  WriteFile(file, "x");
  EXPECT_EQ(FileDelete(file.c_str()), 0);
  EXPECT_EQ(access(file.c_str(), F_OK), -1);
  EXPECT_EQ(FileDelete(file.c_str()), 1);

  const std::string sub = dir / "sub";
  EXPECT_TRUE(MakeDir(sub.c_str()));
  EXPECT_FALSE(MakeDir(sub.c_str()));  // exists
  EXPECT_FALSE(MakeDir((dir / "a/b").c_str()));  // no parents
  EXPECT_EQ(FileDelete(sub.c_str()), 1);  // a folder is not a file

  char cwd[4096];
  ASSERT_EQ(GetCwd(cwd, sizeof(cwd)), cwd);
  char expected[4096];
  ASSERT_NE(getcwd(expected, sizeof(expected)), nullptr);
  EXPECT_STREQ(cwd, expected);
  char tiny[2];
  EXPECT_EQ(GetCurrentDir(tiny, sizeof(tiny)), nullptr);
}

std::vector<std::pair<std::string, bool>> Walk(const std::string& path) {
  std::vector<std::pair<std::string, bool>> seen;
  TDirIterator it;
  for (bool more = FolderOpen(it, path.c_str()); more; more = FolderNext(it)) {
    EXPECT_TRUE(it.IsValid());
    seen.emplace_back(FolderEntryName(it), FolderIsFolder(it));
    if (seen.size() > 100) break;
  }
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.mState, nullptr);
  std::sort(seen.begin(), seen.end());
  return seen;
}

TEST(SalFile, FolderWalkSkipsDotEntriesAndTellsFolders) {
  test::TempDir dir;
  WriteFile(dir / "a.txt", "1");
  WriteFile(dir / ".hidden", "2");
  ASSERT_TRUE(MakeDir((dir / "sub").c_str()));
  ASSERT_EQ(symlink((dir / "sub").c_str(), (dir / "link").c_str()), 0);
  const std::vector<std::pair<std::string, bool>> expected = {
      {".hidden", false}, {"a.txt", false}, {"link", true}, {"sub", true}};
  EXPECT_EQ(Walk(dir.Path()), expected);
  // Without the trailing separator the entries are still told apart.
  std::string noSlash = dir.Path();
  noSlash.pop_back();
  EXPECT_EQ(Walk(noSlash), expected);
}

TEST(SalFile, FolderWalkEndsAtOnceForEmptyOrMissingFolders) {
  test::TempDir dir;
  EXPECT_TRUE(Walk(dir.Path()).empty());
  EXPECT_TRUE(Walk(dir / "missing/").empty());
  TDirIterator it;
  EXPECT_FALSE(DirOpen(it, nullptr));
  EXPECT_FALSE(DirNext(it));
  EXPECT_STREQ(DirGetName(it), "");
  EXPECT_FALSE(DirIsDirectory(it));
}

TEST(SalFile, ClosingAWalkEarlyReleasesIt) {
  test::TempDir dir;
  WriteFile(dir / "one", "1");
  WriteFile(dir / "two", "2");
  TDirIterator it;
  ASSERT_TRUE(DirOpen(it, dir.Path().c_str()));
  // Reopening a live iterator releases the earlier walk (the sanitizer sees any leak).
  ASSERT_TRUE(DirOpen(it, dir.Path().c_str()));
  DirClose(it);
  EXPECT_FALSE(it.IsValid());
  DirClose(it);
}

}  // namespace
}  // namespace qoz::sal
