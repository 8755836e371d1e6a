#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qot/io/CFileId.h"
#include "qot/io/CFileIdNS.h"
#include "qot/io/CPath.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;

TEST(Path, Normalize) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"a//b/./c", "a/b/c/"},
      {"a\\\\b\\.\\c", "a/b/c/"},
      {"a/b\\./c\\", "a/b/c/"},
      {"a/b/../c", "a/c/"},
      {"../../x", "../../x/"},
      {"a/../../b", "../b/"},
      {"/a/b", "/a/b/"},
      {"/..", ""},
      {"/a/..", "/"},
      {"/", "/"},
      {"///a", "/a/"},
      {"./", ""},
      {".", ""},
      {"..", "../"},
      {".git/..x/...", ".git/..x/.../"},
      {"C:\\work\\game", "C:/work/game/"},
      {"\\\\server\\share\\..\\x", "\\\\server/x/"},
      {"\\\\..\\a", "\\\\../a/"},
      {"data/", "data/"},
      {"a/b/c/../../..", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(CPath::Normalize(c.in).GetText(), c.out) << '"' << c.in << '"';
  EXPECT_TRUE(CPath::Normalize(nullptr).IsEmpty());
}

TEST(Path, OverLongPathsAreRefused) {
  const std::string fits(CPath::kMaxLength - 1, 'a');  // plus the trailing "/" is 2,047
  CPath out;
  EXPECT_TRUE(CPath::Normalize(fits.c_str(), out));
  EXPECT_EQ(out.GetLength(), CPath::kMaxLength);
  EXPECT_FALSE(CPath::Normalize((fits + "b").c_str(), out));
  EXPECT_TRUE(out.IsEmpty());
  // The text itself fits; the "/" the canonical form adds does not.
  EXPECT_FALSE(CPath::Normalize(("x/" + std::string(CPath::kMaxLength - 2, 'y')).c_str(), out));
  EXPECT_FALSE(CPath::Combine(CPath::Normalize(fits.c_str()), CPath::Normalize("more"), out));

  CFileId id("data/keep.txt");
  const std::string longFull = "data/" + std::string(3000, 'n') + ".txt";
  EXPECT_FALSE(id.SetFromFullPath(longFull.c_str()));
  EXPECT_TRUE(id.IsEmpty());
  EXPECT_FALSE(id.SetPath(std::string(3000, 'f').c_str(), true));
  EXPECT_TRUE(id.IsEmpty());
  EXPECT_TRUE(CFileId(std::string(3000, 'f').c_str(), "name.txt").IsEmpty());

  // Parts that fit one by one but not together: the full path is refused, not cut or overrun.
  CFileId big(CPath::Normalize(fits.c_str()), CFileName("name", "ext"));
  EXPECT_EQ(big.GetFullPath(), nullptr);
  EXPECT_EQ(big.GetFullPathString().GetLength(), CPath::kMaxLength + 8);
  EXPECT_EQ(CFileIdNS(big).GetFullPath(), nullptr);
  const std::string longName(1500, 'q');
  CFileName name((longName + ".ext").c_str());
  EXPECT_EQ(name.GetName().GetLength(), 1500u);
  EXPECT_EQ(name.GetExtension(), CFileName::TString("ext"));
}

TEST(Path, IsRelativeAndIsRoot) {
  struct Case {
    const char* text;
    bool relative, root;
  } cases[] = {
      {"", true, false},          {"data/", true, false},   {"/x/", false, false},      {"C:/x/", false, false},
      {"C:", true, false},        {"\\\\srv/", false, false}, {"\\a/", true, false},   {"/", false, true},
      {"C:/", false, true},       {"c:/", false, true},     {"1:/", true, false},       {"//", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CPath::IsRelative(c.text), c.relative) << c.text;
    EXPECT_EQ(CPath::IsRoot(CPath::FromText(c.text)), c.root) << c.text;
  }
}

TEST(Path, MakeRelative) {
  struct Case {
    const char* base;
    const char* path;
    const char* out;
  } cases[] = {
      {"/a/bc/", "/a/bd/x/", "../bd/x/"},
      {"/a/b/", "/a/b/c/x/", "c/x/"},
      {"/a/b/c/", "/a/b/", "../"},
      {"/A/B/", "/a/b/c/", "c/"},   // letter case is ignored
      {"/a/b/", "/A/B/", ""},       // the same folder
      {"", "/a/b/", "/a/b/"},       // no base
      {"/x/", "/y/", "/y/"},        // only the leading "/" in common
      {"data/", "docs/", "../docs/"},
      {"abc/", "xyz/", "xyz/"},     // nothing in common
      {"/a/b/c/d/", "/a/x/", "../../../x/"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(CPath::MakeRelative(CPath::Normalize(c.path), CPath::Normalize(c.base)).GetText(), c.out)
        << c.path << " from " << c.base;
  }
}

TEST(Path, ParentsComponentsAndPrefixes) {
  struct Case {
    const char* path;
    const char* parent;
    const char* first;
    const char* last;
  } cases[] = {
      {"a/b/", "a/", "a", "b"},  {"a/", "", "a", "a"},          {"/a/", "/", "", "a"},
      {"/", "/", "", ""},        {"C:/", "C:/", "C:", "C:"},    {"", "", "", ""},
      {"C:/w/x/", "C:/w/", "C:", "x"},
  };
  for (const Case& c : cases) {
    const CPath p = CPath::FromText(c.path);
    EXPECT_STREQ(CPath::GetParent(p).GetText(), c.parent) << c.path;
    EXPECT_STREQ(CPath::GetFirstComponent(p).c_str(), c.first) << c.path;
    EXPECT_STREQ(CPath::GetLastComponent(p).c_str(), c.last) << c.path;
  }

  const CPath ab = CPath::Normalize("a/b"), a = CPath::Normalize("a");
  EXPECT_TRUE(CPath::HasPrefix(ab, a));
  EXPECT_FALSE(CPath::HasPrefix(a, a));  // strictly shorter
  EXPECT_FALSE(CPath::HasPrefix(ab, CPath::Normalize("A")));  // case counts
  EXPECT_FALSE(CPath::HasPrefix(CPath::Normalize("/a/b"), CPath::Normalize("a")));
  EXPECT_TRUE(CPath::HasPrefix(ab, CPath()));

  EXPECT_STREQ(CPath::Combine(CPath::Normalize("base"), CPath::Normalize("../x/y")).GetText(), "x/y/");
  EXPECT_STREQ(CPath::Combine(CPath(), CPath::Normalize("/abs")).GetText(), "/abs/");
  EXPECT_STREQ(SkipFirstFolder("pak/data/x.txt"), "data/x.txt");
  EXPECT_STREQ(SkipFirstFolder("nofolder"), "");

  EXPECT_TRUE(CPath::Normalize("Data/GUI").IsSameFolder(CPath::Normalize("data\\gui\\")));
  EXPECT_NE(CPath::Normalize("Data/GUI"), CPath::Normalize("data/gui"));
}

TEST(FileId, SplitsFullPathsAndNames) {
  struct Case {
    const char* full;
    const char* folder;
    const char* name;
    const char* ext;
  } cases[] = {
      {"data/gui/menu.ui", "data/gui/", "menu", "ui"},
      {"readme", "", "readme", ""},
      {"a\\b\\archive.tar.gz", "a/b/", "archive.tar", "gz"},
      {"conf/.hidden", "conf/", "", "hidden"},
      {"/root.txt", "/", "root", "txt"},
      {"./x/../f.bin", "", "f", "bin"},
      {"dir/", "dir/", "", ""},
  };
  for (const Case& c : cases) {
    const CFileId id(c.full);
    EXPECT_STREQ(id.GetPath().GetText(), c.folder) << c.full;
    EXPECT_STREQ(id.GetName().c_str(), c.name) << c.full;
    EXPECT_STREQ(id.GetExtension().c_str(), c.ext) << c.full;
  }

  CFileId id("data/gui", "menu.ui");
  EXPECT_EQ(id, CFileId("data/gui/menu.ui"));
  EXPECT_STREQ(id.GetFileName().GetFullName().c_str(), "menu.ui");
  EXPECT_TRUE(CFileName().IsEmpty());
  EXPECT_STREQ(CFileName("noext").GetFullName().c_str(), "noext");

  EXPECT_TRUE(id.SetPath("raw//text", false));
  EXPECT_STREQ(id.GetPath().GetText(), "raw//text");
  EXPECT_TRUE(id.SetPath(nullptr, true));
  EXPECT_TRUE(id.GetPath().IsEmpty());
  EXPECT_EQ(id.GetPath(), CPath());
}

TEST(FileId, FullPathUsesOneSharedBuffer) {
  const CFileId a("data/a.txt"), b("readme");
  const char* first = a.GetFullPath();
  EXPECT_STREQ(first, "data/a.txt");
  const char* second = b.GetFullPath();
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "readme");  // no trailing "." without an extension
  EXPECT_EQ(a.GetFullPathString(), CFileId::TString("data/a.txt"));
}

TEST(FileId, InstanceFileIds) {
  const CFileId save("save/profile.dat");
  EXPECT_EQ(GetGameInstance(), -1);
  EXPECT_EQ(MakeInstanceFileId(save), save);
  SetGameInstance(2);
  const CFileId mine = MakeInstanceFileId(save);
  EXPECT_STREQ(mine.GetFullPath(), "save/profile_(2).dat");
  SetGameInstance(-1);
}

TEST(FileId, CaseInsensitiveKeys) {
  const CFileId upper("Data/A.TXT"), lower("data/a.txt");
  EXPECT_NE(upper, lower);
  const CFileIdNS ku(upper), kl(lower);
  EXPECT_EQ(ku, kl);
  EXPECT_FALSE(ku < kl || kl < ku);
  EXPECT_EQ(ku.GetHash(), kl.GetHash());
  EXPECT_EQ(ku.GetFileId(), upper);  // the key keeps its own spelling
  EXPECT_STREQ(ku.GetFullPath(), "Data/A.TXT");  // the first spelling interned
  EXPECT_EQ(ku.GetFullName(), CFileIdNS::TStringNS("a.txt"));
  EXPECT_NE(CFileIdNS(CFileId("data/b.txt")), kl);

  std::set<CFileIdNS> keys{ku, kl, CFileIdNS(CFileId("other.txt"))};
  EXPECT_EQ(keys.size(), 2u);

  const CFileIdNS empty;
  EXPECT_EQ(empty.GetFolderNS().GetItem(), CHStrMgr::GetEmptyNS());
  EXPECT_EQ(empty.GetName().GetItem(), CHStrMgr::GetEmptyCS());
  EXPECT_EQ(empty, CFileIdNS(CFileId()));
}

}  // namespace
