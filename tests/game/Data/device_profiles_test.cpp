// Device profiles: screen classes, the family names of devices without a profile of their own, the
// templates and profiles merged into the active one for a table of devices, the files it is read
// from, the reload trigger and documents whose references multiply the work.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Data/CDeviceProfiles.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "DataTestRes.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "qot/ptable/CPropTable.h"
#include "qot/tick/Screen.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using datatest::TextRes;
using TId = qot::HashStringNS;

// The application as the profiles see it: device facts, a configuration value, triggers and the GUI.
class CFakeHost : public IDeviceProfilesHost {
 public:
  TDeviceFacts facts;
  std::string model;
  std::vector<std::pair<std::string, TTriggerBody>> triggers;
  std::vector<std::string> guiCalls;
  TextRes config{"{ .development_profile iPhone5 }"};

  void GetDeviceFacts(TDeviceFacts& out) override {
    out = facts;
    out.mModel = model.c_str();
  }
  resLock GetConfigValue(const char* key) override { return config[key]; }
  bool RegisterTrigger(const TId& name, const TTriggerBody& body) override {
    triggers.emplace_back(name.c_str(), body);
    return true;
  }
  void UnregisterTrigger(const TId& name) override {
    for (auto it = triggers.begin(); it != triggers.end(); ++it)
      if (TId(it->first.c_str()) == name) {
        triggers.erase(it);
        return;
      }
  }
  void SetGuiReferenceResolution(u32 width, u32 height, const TGuiTagList& tags) override {
    std::string call = std::to_string(width) + "x" + std::to_string(height);
    for (const TId& t : tags) call += std::string(" ") + t.c_str();
    guiCalls.push_back(call);
  }
};

TDeviceFacts Facts(s32 form, s32 generation, s32 dpi, s32 width, s32 height, bool scale2 = false) {
  TDeviceFacts f;
  f.mFormFactor = form;
  f.mGeneration = generation;
  f.mDpi = dpi;
  f.mSurfaceWidth = width;
  f.mSurfaceHeight = height;
  f.mScale2 = scale2;
  return f;
}

// The profile and every render profile below it.
u32 CountProfiles(const TDeviceProfile* p) {
  u32 n = 1;
  for (const auto& density : p->mRenderProfiles)
    for (const auto& size : *density.second) n += CountProfiles(size.second);
  return n;
}

std::string Join(const TDeviceProfile::TTexts& texts) {
  std::string s;
  for (const char* t : texts) s += (s.empty() ? "" : ",") + std::string(t);
  return s;
}

class DeviceProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    SetDeviceProfilesHost(&host);
  }
  void TearDown() override {
    CSingletonRepository::GetInstance().DestroyAll();
    SetDeviceProfilesHost(nullptr);
  }
  CFakeHost host;
};

TEST(DeviceClasses, DensityAndSize) {
  struct Density {
    s32 dpi;
    EPixelDensity expected;
  };
  for (const Density& c : {Density{0, PIXEL_DENSITY_NONE}, Density{-5, PIXEL_DENSITY_NONE}, Density{1, PIXEL_DENSITY_LDPI},
                           Density{132, PIXEL_DENSITY_LDPI}, Density{140, PIXEL_DENSITY_LDPI}, Density{141, PIXEL_DENSITY_MDPI},
                           Density{163, PIXEL_DENSITY_MDPI}, Density{181, PIXEL_DENSITY_HDPI}, Density{260, PIXEL_DENSITY_HDPI},
                           Density{264, PIXEL_DENSITY_XHDPI}, Density{326, PIXEL_DENSITY_XHDPI}})
    EXPECT_EQ(GetPixelDensityClass(c.dpi), c.expected) << c.dpi;

  struct Size {
    s32 dpi, width, height;
    EScreenSize expected;
  };
  for (const Size& c : {Size{326, 960, 640, SCREEN_SIZE_SMALL}, Size{326, 1136, 640, SCREEN_SIZE_NORMAL},
                        Size{132, 1024, 768, SCREEN_SIZE_XLARGE}, Size{264, 2048, 1536, SCREEN_SIZE_XLARGE},
                        Size{160, 640, 480, SCREEN_SIZE_LARGE}, Size{160, 480, 320, SCREEN_SIZE_NORMAL}, Size{160, 400, 300, SCREEN_SIZE_SMALL},
                        Size{0, 960, 640, SCREEN_SIZE_NONE}, Size{326, 0, 640, SCREEN_SIZE_NONE},
                        Size{326, 960, -1, SCREEN_SIZE_NONE},
                        // Sizes whose products leave 32 bits still classify.
                        Size{1, 0x7FFFFFFF, 0x7FFFFFFF, SCREEN_SIZE_XLARGE}})
    EXPECT_EQ(GetScreenSizeClass(c.dpi, c.width, c.height), c.expected) << c.dpi << " " << c.width << "x" << c.height;

  EXPECT_EQ(ParsePixelDensity("XHDPI"), PIXEL_DENSITY_XHDPI);
  EXPECT_EQ(ParsePixelDensity("retina"), PIXEL_DENSITY_NONE);
  EXPECT_EQ(ParsePixelDensity(nullptr), PIXEL_DENSITY_NONE);
  EXPECT_EQ(ParseScreenSize("Normal"), SCREEN_SIZE_NORMAL);
  EXPECT_EQ(ParseScreenSize(""), SCREEN_SIZE_NONE);
}

TEST_F(DeviceProfiles, FamilyNamesOfDevicesWithoutAProfile) {
  TextRes doc(datatest::ReadTestFile("game_data/device_families.txt"));
  ASSERT_TRUE(doc.ok);
  struct Case {
    TDeviceFacts facts;
    const char* family;
  };
  const Case cases[] = {
      {Facts(0, 0, 163, 480, 320), "iPhone3GS"},
      {Facts(0, 1, 326, 960, 640), "iPhone_retina"},
      {Facts(0, 3, 326, 960, 640), "iPhone4S"},
      {Facts(2, 3, 326, 1136, 640), "iPhone5"},
      {Facts(2, 4, 326, 1136, 640), "iPhone5S"},
      {Facts(1, 4, 264, 2048, 1536, true), "iPadAir"},
      {Facts(1, 3, 264, 2048, 1536, true), "iPad4"},
      {Facts(1, 2, 264, 2048, 1536, true), "iPad3"},
      {Facts(1, 4, 163, 1024, 768), "iPad_mini"},
      {Facts(1, 2, 132, 1024, 768), "iPad2"},
      {Facts(1, 1, 132, 1024, 768), "iPad"},
      {Facts(7, 4, 96, 1920, 1080), "iPhone_retina"},
  };
  for (const Case& c : cases) {
    host.facts = c.facts;
    host.model = "SomeBoard 1.0";
    CDeviceProfiles::TData data;
    ASSERT_TRUE(data.LoadProfile(doc.root(), TId()));
    EXPECT_STREQ(data.mActive.mHud.c_str(), c.family) << c.family;
    EXPECT_STREQ(data.mActive.mName.c_str(), c.family);
    EXPECT_EQ(data.mActive.mPerformanceIndex, c.facts.mGeneration);
  }
  // A device whose model is a key of the document takes that profile and no family.
  host.facts = Facts(0, 1, 326, 960, 640);
  host.model = "ipad2";
  CDeviceProfiles::TData data;
  data.LoadProfile(doc.root(), TId());
  EXPECT_STREQ(data.mActive.mHud.c_str(), "iPad2");
}

TEST_F(DeviceProfiles, TemplatesAndProfilesMergeInOrder) {
  TextRes doc(datatest::ReadTestFile("game_data/device_profiles.txt"));
  ASSERT_TRUE(doc.ok);
  struct Case {
    const char* what;
    const char* model;
    TDeviceFacts facts;
    const char* name;
    float width, height;
    const char* hud;
    float lod;
    const char* profileTags;
    const char* guiTags;
    float dpi;
  };
  const Case cases[] = {
      // Display entry 1, performance "high" (no render profile for xhdpi), then the family profile.
      {"iPhone 4S", "iPhone4,1", Facts(0, 2, 326, 960, 640, true), "iPhone4S", 960, 640, "hud_phone", 2.0f, "iphone4s",
       "phone", 326.0f},
      // Display entry 0; no performance class 4: the first template and its render profile.
      {"16:9 of class 4", "", Facts(2, 4, 326, 960, 640), "", 1136, 640, "hud_wide", 0.75f, "low", "wide", 326.0f * 1136 / 960},
      // Display entry 2, "high" with its mdpi/xlarge render profile, then the family profile whose
      // resolution [0, 768] does not count.
      {"iPad mini", "iPad2,5", Facts(1, 2, 163, 1024, 768), "iPad_mini", 1024, 768, "hud_mini", 2.0f, "high", "tablet,hd",
       163.0f},
      {"iPad 2", "iPad2,1", Facts(1, 2, 132, 1024, 768), "iPad2", 1024, 768, "hud_tablet", 2.0f, "high", "ipad2", 132.0f},
      {"first iPad", "iPad1,1", Facts(1, 1, 132, 1024, 768), "", 1024, 768, "hud_tablet", 1.0f, "mid", "tablet,hd", 132.0f},
      // No known shape: the template nearest to 1280 / 1000 (5:4), then the device's own profile.
      {"own profile", "Test Rig 3000", Facts(5, 1, 100, 1280, 1000), "Test Rig 3000", 800, 600, "hud_rig", 1.0f, "mid", "",
       62.5f},
      // The failed "broken" profile was dropped: its model falls back to the family.
      {"dropped profile", "broken", Facts(0, 2, 326, 960, 640), "iPhone4S", 960, 640, "hud_phone", 2.0f, "iphone4s", "phone",
       326.0f},
  };
  for (const Case& c : cases) {
    host.facts = c.facts;
    host.model = c.model;
    CDeviceProfiles::TData data;
    ASSERT_TRUE(data.LoadProfile(doc.root(), TId("iPad")));
    const TDeviceProfile& a = data.mActive;
    EXPECT_STREQ(a.mName.c_str(), c.name) << c.what;
    EXPECT_FLOAT_EQ(a.mReferenceResolution.x, c.width) << c.what;
    EXPECT_FLOAT_EQ(a.mReferenceResolution.y, c.height) << c.what;
    EXPECT_STREQ(a.mHud.c_str(), c.hud) << c.what;
    EXPECT_FLOAT_EQ(a.mAutoLODFactor, c.lod) << c.what;
    EXPECT_EQ(Join(a.mProfileTags), c.profileTags) << c.what;
    EXPECT_EQ(Join(a.mGuiTags), c.guiTags) << c.what;
    EXPECT_FLOAT_EQ(a.mScreenDpi, c.dpi) << c.what;
    EXPECT_EQ(data.mNamed.get(TId("broken")), nullptr);
    EXPECT_EQ(data.mAspectRatioTemplates.size(), 4u);
    EXPECT_EQ(data.mPerformanceTemplates.size(), 3u);
  }

  // Stats of several profiles combine: "mul" 0.5 from the display template, "add_bonus" 10 from the
  // family profile.
  host.facts = Facts(0, 2, 326, 960, 640, true);
  host.model = "iPhone4,1";
  CDeviceProfiles::TData data;
  data.LoadProfile(doc.root(), TId());
  const CStatsTable::TStat* s = data.mActive.mStats->FindStat(STAT_RENDER_SCALE_FACTOR);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->mAdditive, 10.0f);
  EXPECT_FLOAT_EQ(s->mBonusMultiplier, 0.5f);
  EXPECT_FLOAT_EQ(s->mValue, 5.0f);

  // Each load starts from cleared profiles; name and hud carry over when nothing sets them.
  TextRes empty("{ }");
  data.LoadProfile(empty.root(), TId());
  EXPECT_STREQ(data.mActive.mName.c_str(), "iPhone4S");
  EXPECT_STREQ(data.mActive.mHud.c_str(), "hud_phone");
  EXPECT_FLOAT_EQ(data.mActive.mReferenceResolution.x, 0.0f);
  EXPECT_TRUE(data.mActive.mStats->IsEmpty());
  EXPECT_TRUE(data.mNamed.empty());
}

TEST_F(DeviceProfiles, NearestRatioAndZeroSizes) {
  TextRes doc(
      "{ .templates { .aspect_ratio [ { .reference_resolution [ 1750 1000 ] .hud a } { .reference_resolution [ 1250 1000 ] "
      ".hud b } { .reference_resolution [ 1 0 ] .hud zero } ] } }");
  struct Case {
    s32 width, height;
    const char* hud;
  };
  // 1.5 lies as near to 1.75 as to 1.25: the earlier template keeps the choice.
  for (const Case& c : {Case{1500, 1000, "a"}, Case{1450, 1000, "b"}, Case{1000, 1000, "b"}, Case{800, 0, "a"}}) {
    host.facts = Facts(9, 0, 100, c.width, c.height);
    CDeviceProfiles::TData data;
    data.LoadProfile(doc.root(), TId());
    EXPECT_STREQ(data.mActive.mHud.c_str(), c.hud) << c.width << "x" << c.height;
    // A surface without width leaves the screen density at 0 rather than dividing by it.
    host.facts.mSurfaceWidth = 0;
    data.LoadProfile(doc.root(), TId());
    EXPECT_FLOAT_EQ(data.mActive.mScreenDpi, 0.0f);
  }
}

TEST_F(DeviceProfiles, ReferencesCannotMultiplyTheWork) {
  // Each size of the render dictionary is the whole profile again: without a bound the load would
  // grow as 8 to the depth of nesting.
  std::string sizes;
  for (const char* s : {"small", "normal", "large", "xlarge", "a", "b", "c", "d"}) sizes += std::string(" .") + s + " >[ Boom ]";
  TextRes doc("{ .Boom { .hud boom .render { .ldpi {" + sizes + " } .mdpi {" + sizes + " } } } }");
  ASSERT_TRUE(doc.ok);
  host.facts = Facts(0, 0, 100, 960, 640);
  host.model = "Boom";
  CDeviceProfiles::TData data;
  EXPECT_TRUE(data.LoadProfile(doc.root(), TId()));
  // Whatever was kept is bounded by the document's own size.
  for (const auto& named : data.mNamed) EXPECT_LE(CountProfiles(named.second), doc.res.GetCellCount());

  // Render profiles nest at most four deep.
  std::string chain = "{ .Chain { .hud d0 ";
  for (int i = 1; i <= 6; ++i) chain += ".render { .ldpi { .small { .hud d" + std::to_string(i) + " ";
  chain += std::string(6 * 3, '}') + " } }";
  TextRes nested(chain);
  ASSERT_TRUE(nested.ok);
  host.model = "Chain";
  CDeviceProfiles::TData chained;
  chained.LoadProfile(nested.root(), TId());
  ASSERT_NE(chained.mNamed.get(TId("Chain")), nullptr);
  const TDeviceProfile* level = *chained.mNamed.get(TId("Chain"));
  std::string huds;
  for (; level; level = level->GetRenderProfile(Facts(0, 0, 100, 200, 150))) huds += std::string(level->mHud.c_str()) + " ";
  EXPECT_EQ(huds, "d0 d1 d2 d3 d4 ");

  // A legitimate document of the same size with nesting of its own loads whole.
  std::string plain = "{ .Deep { .hud deep .render { .ldpi {";
  for (const char* s : {"small", "normal", "large", "xlarge"})
    plain += std::string(" .") + s + " { .hud " + s + " .render { .ldpi { .small { .hud inner } } } }";
  plain += " } } } }";
  TextRes legit(plain);
  ASSERT_TRUE(legit.ok);
  host.model = "Deep";
  CDeviceProfiles::TData deep;
  deep.LoadProfile(legit.root(), TId());
  ASSERT_NE(deep.mNamed.get(TId("Deep")), nullptr);
  const TDeviceProfile* d = *deep.mNamed.get(TId("Deep"));
  EXPECT_TRUE(d->mLoaded);
  const TDeviceProfile* small = d->GetRenderProfile(Facts(0, 0, 100, 200, 150));
  ASSERT_NE(small, nullptr);
  EXPECT_STREQ(small->mHud.c_str(), "small");
  EXPECT_NE(small->GetRenderProfile(Facts(0, 0, 100, 200, 150)), nullptr);
}

class DeviceProfileFiles : public DeviceProfiles {
 protected:
  void SetUp() override {
    DeviceProfiles::SetUp();
    files = std::make_unique<datatest::TempFiles>(true);
    root = files->root;
    std::filesystem::create_directories(root / "data/qzb");
    std::filesystem::create_directories(root / "cache");
    oldCache = getenv("QOZ_CACHE_DIR") ? getenv("QOZ_CACHE_DIR") : "";
    setenv("QOZ_CACHE_DIR", (root / "cache/").c_str(), 1);
    host.facts = Facts(1, 2, 132, 1024, 768);
    host.model = "iPad2,1";
  }
  void TearDown() override {
    CSingletonRepository::GetInstance().DestroyAll();
    files.reset();
    if (oldCache.empty()) unsetenv("QOZ_CACHE_DIR");
    else setenv("QOZ_CACHE_DIR", oldCache.c_str(), 1);
    qot::ResetScreenParameters();
    DeviceProfiles::TearDown();
  }
  void Write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

  std::unique_ptr<datatest::TempFiles> files;
  std::filesystem::path root;
  std::string oldCache;
};

TEST_F(DeviceProfileFiles, LoadPrefersDownloadedContentAndAnswersItsGetters) {
  CDeviceProfiles* profiles = CDeviceProfiles::Get();
  EXPECT_FLOAT_EQ(profiles->GetParamByName("render_scale_factor", 7.0f), 0.0f);  // before loading
  EXPECT_STREQ(profiles->GetProfileName(), "");
  dtl::vector<const char*> tags;
  tags.push_back("untouched");
  profiles->GetGuiTags(tags);
  EXPECT_EQ(tags.size(), 1u);

  // Neither file: nothing loaded, cleared values.
  EXPECT_TRUE(profiles->Load());
  EXPECT_FLOAT_EQ(profiles->GetReferenceResolution().x, 0.0f);
  EXPECT_FLOAT_EQ(profiles->GetParam(STAT_RENDER_SCALE_FACTOR, 3.0f), 3.0f);
  profiles->Unload();

  Write(root / "data/qzb/device_profiles.bin", datatest::ReadTestFile("game_data/device_profiles.txt"));
  ASSERT_TRUE(profiles->Load());
  EXPECT_STREQ(profiles->GetProfileName(), "iPad2");
  EXPECT_STREQ(profiles->GetHud().c_str(), "hud_tablet");
  EXPECT_EQ(profiles->GetPerformanceIndex(), 2);
  EXPECT_FLOAT_EQ(profiles->GetScreenDpi(), 132.0f);
  EXPECT_FLOAT_EQ(profiles->GetDeviceDpi(), 132.0f);
  profiles->GetGuiTags(tags);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_STREQ(tags[0], "ipad2");
  profiles->GetProfileTags(tags);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_STREQ(tags[0], "high");
  EXPECT_EQ(host.triggers.size(), 1u);
  profiles->Unload();
  EXPECT_TRUE(host.triggers.empty());

  Write(root / "cache/device_profiles.bin",
        "{ .iPad2 { .hud from_download .stats { .render_scale_factor [ 0.75 ] } } }");
  ASSERT_TRUE(profiles->Load());
  EXPECT_STREQ(profiles->GetHud().c_str(), "from_download");
  EXPECT_FLOAT_EQ(profiles->GetParam(STAT_RENDER_SCALE_FACTOR, 3.0f), 0.75f);
  EXPECT_FLOAT_EQ(profiles->GetParamByName("RENDER_scale_factor", 3.0f), 0.75f);
  EXPECT_FLOAT_EQ(profiles->GetParamByName("not_in_profile", 3.0f), 3.0f);
}

// The GUI's save-store loader, reading the downloaded document the trigger asks for.
class CDownloadStore : public IGameDataFileLoader {
 public:
  std::string text;
  std::string asked;
  bool LoadFile(const resFileId& file, u32, res::CRes& out) override {
    asked = file.GetFullPath();
    if (text.empty()) return false;
    qoz::res::EditRes tree;
    return edittest::Parse(text, tree) && qoz::res::EditRes::ToRes(tree, out);
  }
};

struct AppListener : CWeakRefTarget {
  int reconfigured = 0;
  void OnReconfigured(const TMsgGUIReconfigured*) { ++reconfigured; }
};

TEST_F(DeviceProfileFiles, TheTriggerReloadsAndReconfiguresTheGui) {
  Write(root / "data/qzb/device_profiles.bin", datatest::ReadTestFile("game_data/device_profiles.txt"));
  CDeviceProfiles* profiles = CDeviceProfiles::Get();
  ASSERT_TRUE(profiles->Load());
  ASSERT_EQ(host.triggers.size(), 1u);
  EXPECT_EQ(TId(host.triggers[0].first.c_str()), TId("TARVOCK_LoadDeviceProfiles"));

  CChannel application("Application");
  AppListener app;
  application.RegisterCallback(&app, &AppListener::OnReconfigured);
  CDownloadStore store;
  store.text = "{ .iPad2 { .reference_resolution [ 2048.9 1536 ] .gui_tags [ \"retina\" \"big\" ] } }";
  SetGameDataFileLoader(&store);
  host.triggers[0].second(CPropTable());
  SetGameDataFileLoader(nullptr);

  EXPECT_EQ(store.asked, (root / "cache/device_profiles.bin").string());
  EXPECT_FLOAT_EQ(profiles->GetReferenceResolution().x, 2048.9f);
  EXPECT_STREQ(profiles->GetProfileName(), "iPad2");
  EXPECT_EQ(qot::GetVirtualWidth(), 2048);
  EXPECT_EQ(qot::GetVirtualHeight(), 1536);
  EXPECT_EQ(host.guiCalls, (std::vector<std::string>{"1024x768 iPad", "2048x1536 retina big"}));
  EXPECT_EQ(app.reconfigured, 1);

  // Without a downloaded document the loaded profiles stay and the GUI is set again.
  host.guiCalls.clear();
  host.triggers[0].second(CPropTable());
  EXPECT_FLOAT_EQ(profiles->GetReferenceResolution().x, 2048.9f);
  EXPECT_EQ(host.guiCalls.size(), 2u);
  EXPECT_EQ(app.reconfigured, 2);
}

}  // namespace
