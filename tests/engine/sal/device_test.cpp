#include "sal/device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "sal/paths.h"
#include "sal/platform.h"

namespace qoz::sal {
namespace {

TEST(SalDevice, ModelTableAndScreenRatio) {
  struct TCase {
    const char* model;
    u32 width, height;
    TDeviceClass expected;
  };
  const TCase cases[] = {
      {"iPad2,5", 0, 0, {1, 2, 163}},    {"iPad2,1", 0, 0, {1, 2, 132}},  {"iPad3,4", 0, 0, {1, 3, 264}},
      {"iPad3,1", 0, 0, {1, 2, 264}},    {"iPad1,1", 0, 0, {1, 1, 132}},  {"iPad4,2", 0, 0, {1, 4, 264}},
      {"iPhone5,2", 0, 0, {2, 3, 326}},  {"iPhone6,1", 0, 0, {2, 4, 326}}, {"iPhone4,1", 0, 0, {0, 2, 326}},
      {"iPhone3,1", 0, 0, {0, 1, 326}},  {"iPhone2,1", 0, 0, {0, 0, 326}}, {"iPhone1,2", 0, 0, {0, 0, 163}},
      {"iPod4,1", 0, 0, {0, 1, 326}},    {"iPod5,1", 0, 0, {2, 3, 326}},
      {"iPhone4,1", 1136, 640, {2, 2, 326}},  // the screen decides the class
      {"iPad2,1", 480, 320, {0, 2, 132}},     {"iPhone5,1", 1024, 768, {1, 3, 326}},
      {"x86_64", 0, 0, {0, 4, 96}},           // other models keep what they had
      {"x86_64", 1920, 1080, {2, 4, 96}},     {"x86_64", 1000, 500, {0, 4, 96}},
      {"iPad", 0, 0, {1, 1, 132}},            // too short to hold numbers
      {"iPhon", 0, 0, {0, 0, 163}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    TDeviceClass io{0, 4, 96};
    DetectDeviceClass(c.model, c.width, c.height, io);
    EXPECT_EQ(io.mScreenClass, c.expected.mScreenClass);
    EXPECT_EQ(io.mTier, c.expected.mTier);
    EXPECT_EQ(io.mDpi, c.expected.mDpi);
  }
}

TEST(SalDevice, DesktopAnswers) {
  EXPECT_EQ(GetDeviceInfoString(2), nullptr);
  EXPECT_EQ(GetDeviceInfoString(0), nullptr);
  EXPECT_STREQ(GetDeviceInfoString(DEVICE_INFO_PLATFORM), "Linux");
  const char* model = GetDeviceInfoString(DEVICE_INFO_MODEL);
  ASSERT_NE(model, nullptr);
  EXPECT_GT(std::string(model).size(), 0u);
  EXPECT_NE(GetDeviceInfoString(DEVICE_INFO_OS_VERSION), nullptr);
  EXPECT_FALSE(IsIPad2());
  EXPECT_FALSE(IsPadIdiom());
  EXPECT_FALSE(IsRetinaScreen());
  EXPECT_FALSE(IsMusicPlayerPlaying());
  EXPECT_EQ(std::string(GetDeviceName()).rfind("Iphone-", 0), 0u);
  EXPECT_EQ(GetDeviceTier(), 4);
  EXPECT_EQ(GetScreenDpi(), 96);
  SetScreenSize(1024, 768);
  EXPECT_EQ(GetDeviceFormFactor(), 1);
  SetScreenSize(0, 0);
}

TEST(SalDevice, PreferredLanguageFromTheLocale) {
  struct TCase {
    const char* lang;
    const char* expected;
  };
  const TCase cases[] = {{"es_ES.UTF-8", "es-ES"}, {"de_DE@euro", "de-DE"}, {"C", "en"}, {"C.UTF-8", "en"},
                         {"POSIX", "en"}, {"fr", "fr"}, {"", "en"}};
  test::ScopedEnv language("LANGUAGE", nullptr), all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
  for (const TCase& c : cases) {
    test::ScopedEnv lang("LANG", c.lang);
    EXPECT_STREQ(GetPreferredLanguage(), c.expected) << c.lang;
  }
  test::ScopedEnv list("LANGUAGE", "pt_BR:en");
  EXPECT_STREQ(GetLanguage(), "pt-BR");
}

TEST(SalDevice, MemoryAndDiskFigures) {
  TMemoryStatus m;
  GetMemoryStatus(m);
  EXPECT_GT(m.mTotal, 0u);
  EXPECT_EQ(m.mTotal, m.mFree + m.mUsed);
  EXPECT_EQ(m.mReserved, 0u);
  EXPECT_GT(m.mResident, 0u);
  EXPECT_GE(m.mVirtual, m.mResident);

  test::TempDir save;
  test::ScopedEnv saveDir("QOZ_SAVE_DIR", save.Path().c_str());
  EXPECT_GT(GetFreeDiskSpace(), 0u);
  GetWifiSSID();  // "" or the network's name; never fails
}

TEST(SalDevice, ConnectionTypeOverrideAndProbe) {
  const struct {
    const char* value;
    EConnectionType expected;
  } cases[] = {{"1", CONNECTION_NONE}, {"2", CONNECTION_WIFI}, {"8", CONNECTION_CELLULAR}, {"5", CONNECTION_UNKNOWN}};
  for (const auto& c : cases) {
    test::ScopedEnv forced("QOZ_CONNECTION_TYPE", c.value);
    EXPECT_EQ(GetConnectionType(), c.expected);
  }
  const EConnectionType probed = ProbeConnectionType();
  EXPECT_TRUE(probed == CONNECTION_NONE || probed == CONNECTION_WIFI || probed == CONNECTION_CELLULAR);
}

TEST(SalDevice, UniqueIdPersistsInAPrivateFile) {
  test::TempDir save;
  test::ScopedEnv saveDir("QOZ_SAVE_DIR", save.Path().c_str());
  EXPECT_EQ(GetUniqueId(), nullptr);  // none stored yet, and nothing cached

  ASSERT_TRUE(SetUniqueId("first-id"));
  ASSERT_TRUE(SetUniqueId("0123456789abcdef"));
  ASSERT_NE(GetUniqueId(), nullptr);
  EXPECT_STREQ(GetUniqueId(), "0123456789abcdef");

  const std::string path = save / "UniqueId";
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(path);
  std::string stored;
  std::getline(in, stored);
  EXPECT_EQ(stored, "0123456789abcdef");

  EXPECT_FALSE(SetUniqueId(std::string(256, 'x').c_str()));
  EXPECT_FALSE(SetUniqueId(nullptr));
  EXPECT_STREQ(GetUniqueId(), "0123456789abcdef");
}

TEST(SalDevice, UniqueIdIsReadBackFromAnEarlierRun) {
  test::TempDir save;
  test::ScopedEnv saveDir("QOZ_SAVE_DIR", save.Path().c_str());
  std::ofstream(save / "UniqueId") << "from-last-run";
  ASSERT_NE(GetUniqueId(), nullptr);
  EXPECT_STREQ(GetUniqueId(), "from-last-run");
}

TEST(SalDevice, OverlongStoredIdIsIgnored) {
  test::TempDir save;
  test::ScopedEnv saveDir("QOZ_SAVE_DIR", save.Path().c_str());
  std::ofstream(save / "UniqueId") << std::string(300, 'a');
  EXPECT_EQ(GetUniqueId(), nullptr);
}

// The install id is made once, on first asking, and kept apart from the unique id: storing or
// missing a unique id never changes it, and a later run reads the same one back.
TEST(SalDevice, TheInstallIdIsMadeOnceAndKeptApartFromTheUniqueId) {
  test::TempDir save;
  test::ScopedEnv saveDir("QOZ_SAVE_DIR", save.Path().c_str());
  const char* made = GetInstallId();
  ASSERT_NE(made, nullptr);
  const std::string id = made;
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(GetUniqueId(), nullptr) << "no unique id is made up with it";
  ASSERT_TRUE(SetUniqueId("from-the-services"));
  EXPECT_EQ(std::string(GetInstallId()), id);
  struct stat st;
  ASSERT_EQ(stat((save / "InstallId").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(save / "InstallId");
  std::string stored;
  std::getline(in, stored);
  EXPECT_EQ(stored, id);

  // Another save folder is another install.
  test::TempDir other;
  test::ScopedEnv otherDir("QOZ_SAVE_DIR", other.Path().c_str());
  ASSERT_NE(GetInstallId(), nullptr);
  EXPECT_NE(std::string(GetInstallId()), id);
}

TEST(SalPaths, FoldersFromTheEnvironment) {
  test::TempDir root;
  test::ScopedEnv data("QOZ_DATA_DIR", (root / "bundle").c_str());
  test::ScopedEnv saveDir("QOZ_SAVE_DIR", (root / "save/deep").c_str());
  test::ScopedEnv cache("QOZ_CACHE_DIR", (root / "cache/").c_str());
  StartPlatform();
  EXPECT_EQ(std::string(GetBundlePath()), root / "bundle/");
  EXPECT_EQ(std::string(GetSavePath()), root / "save/deep/");
  EXPECT_EQ(std::string(GetCachePath()), root / "cache/");
  struct stat st;
  ASSERT_EQ(stat((root / "save/deep").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(stat((root / "bundle").c_str(), &st), 0);  // the bundle is never created
  StopPlatform();
}

TEST(SalPaths, XdgAndHomeDefaults) {
  test::ScopedEnv data("QOZ_DATA_DIR", nullptr), saveDir("QOZ_SAVE_DIR", nullptr), cache("QOZ_CACHE_DIR", nullptr);
  test::TempDir root;
  test::ScopedEnv home("HOME", (root / "home").c_str());
  test::ScopedEnv xdgCache("XDG_CACHE_HOME", "relative/ignored");
  {
    test::ScopedEnv xdgData("XDG_DATA_HOME", (root / "xdgdata").c_str());
    EXPECT_EQ(std::string(GetSavePath()), root / "xdgdata/quillbrawler/");
    EXPECT_EQ(std::string(GetCachePath()), root / "home/.cache/quillbrawler/");
  }
  test::ScopedEnv xdgData("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(std::string(GetSavePath()), root / "home/.local/share/quillbrawler/");
  const std::string bundle = GetBundlePath();
  EXPECT_EQ(bundle.substr(bundle.size() - 6), "/data/");
}

TEST(SalPaths, RealFolderResolvesLinksAndDots) {
  test::TempDir root;
  ASSERT_EQ(mkdir((root / "home").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root / "home/docs").c_str(), 0700), 0);
  ASSERT_EQ(symlink((root / "home").c_str(), (root / "link").c_str()), 0);
  std::ofstream(root / "file.txt") << "x";
  char real[4096];
  ASSERT_TRUE(GetRealFolder((root / "home").c_str(), real, sizeof real));
  const std::string home = real;
  EXPECT_EQ(home.back(), '/');
  for (const std::string& spelling : {root / "home/", root / "link", root / "home/docs/..", root / "home/./docs/../"}) {
    ASSERT_TRUE(GetRealFolder(spelling.c_str(), real, sizeof real)) << spelling;
    EXPECT_EQ(std::string(real), home) << spelling;
  }
  // Not a folder, not there, or too long for the answer: nothing.
  for (const std::string& missing : {root / "file.txt", root / "nowhere", std::string()}) {
    EXPECT_FALSE(GetRealFolder(missing.c_str(), real, sizeof real)) << missing;
    EXPECT_STREQ(real, "");
  }
  EXPECT_FALSE(GetRealFolder((root / "home").c_str(), real, s32(home.size())));
  EXPECT_TRUE(GetRealFolder((root / "home").c_str(), real, s32(home.size() + 1)));
}

TEST(SalPaths, SharedCorePackageNeedsSharingAndTheFile) {
  test::TempDir save;
  test::ScopedEnv saveDir("QOZ_SAVE_DIR", save.Path().c_str());
  std::ofstream(save / "My_CORE.PAK.bak") << "x";
  {
    test::ScopedEnv sharing("QOZ_FILE_SHARING", nullptr);
    EXPECT_FALSE(HasSharedCorePackage());
  }
  {
    test::ScopedEnv sharing("QOZ_FILE_SHARING", "0");
    EXPECT_FALSE(IsCorePakShared());
  }
  test::ScopedEnv sharing("QOZ_FILE_SHARING", "true");
  EXPECT_TRUE(HasSharedCorePackage());
  std::remove((save / "My_CORE.PAK.bak").c_str());
  std::ofstream(save / "other.pak") << "x";
  EXPECT_FALSE(IsCorePakShared());
}

TEST(SalPlatform, CommandLineAndHooks) {
  int count = 0;
  const char* const* args = nullptr;
  GetCommandLine(count, args);
  ASSERT_GE(count, 1);
  EXPECT_NE(std::string(args[0]).find("test_sal"), std::string::npos);
  EXPECT_EQ(args[count], nullptr);

  const char* mine[] = {"quillbrawler", "-allocator", "douglea-alloc"};
  SetCommandLine(3, mine);
  GetCommandLine(count, args);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(args[1], "-allocator");
  EXPECT_STREQ(args[2], "douglea-alloc");

  EXPECT_EQ(InitHook(1), 1);
  EXPECT_EQ(FrameBeginHook(7), 7);
  EXPECT_EQ(RunCallable([] { return s64(1) << 40; }), s64(1) << 40);
  EXPECT_EQ(LaunchProgram("rm -rf /"), 0);
}

}  // namespace
}  // namespace qoz::sal

namespace qoz::sal {
namespace {

struct TConsole {
  std::string heard;
  void OnCommand(const char* text) { heard += std::string(text) + ";"; }
};

TEST(SalPlatform, CommandListenersInOrderAndRemovedTogether) {
  TConsole a, b;
  const TCommandListener la = TCommandListener::Bind<&TConsole::OnCommand>(&a);
  const TCommandListener lb = TCommandListener::Bind<&TConsole::OnCommand>(&b);
  BroadcastCommand("nobody");  // no listener yet
  AddCommandListener(la);
  AddConsoleListener(lb);
  AddCommandListener(la);  // twice
  AddCommandListener(TCommandListener{});
  BroadcastConsoleCommand("CLOSE");
  EXPECT_EQ(a.heard, "CLOSE;CLOSE;");
  EXPECT_EQ(b.heard, "CLOSE;");
  RemoveCommandListener(la);  // both entries go
  BroadcastCommand("STATS");
  EXPECT_EQ(a.heard, "CLOSE;CLOSE;");
  EXPECT_EQ(b.heard, "CLOSE;STATS;");
  RemoveConsoleListener(lb);
}

// A listener that, on hearing "QUIT", removes (and so may destroy) the next one and adds another.
struct TOwner {
  std::string heard;
  TCommandListener other, added;
  void OnCommand(const char* text) {
    heard += std::string(text) + ";";
    if (std::string(text) != "QUIT") return;
    RemoveCommandListener(other);
    AddCommandListener(added);
  }
};

TEST(SalPlatform, AListenerRemovedDuringABroadcastIsNotCalledLaterInIt) {
  TOwner owner;
  TConsole b, c;
  const TCommandListener lo = TCommandListener::Bind<&TOwner::OnCommand>(&owner);
  owner.other = TCommandListener::Bind<&TConsole::OnCommand>(&b);
  owner.added = TCommandListener::Bind<&TConsole::OnCommand>(&c);
  AddCommandListener(lo);
  AddCommandListener(owner.other);
  BroadcastCommand("QUIT");
  EXPECT_EQ(owner.heard, "QUIT;");
  EXPECT_EQ(b.heard, "");  // removed before its turn
  EXPECT_EQ(c.heard, "");  // added: hears from the next broadcast on
  BroadcastCommand("NEXT");
  EXPECT_EQ(b.heard, "");
  EXPECT_EQ(c.heard, "NEXT;");
  RemoveCommandListener(lo);
  RemoveCommandListener(owner.added);
}

}  // namespace
}  // namespace qoz::sal
