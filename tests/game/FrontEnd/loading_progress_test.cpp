// The start-up loading screen's sources: the progress bar (value and maximum in thousandths, a full
// bar one thousandth short), the loading progress module's phases, bar percent, texts and flags, the
// extra-content answer and the splash copy kept in the caches folder; and the splash module's blink.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FrontEnd/CLoadingProgressModule.h"
#include "FrontEnd/CSplashScreenModule.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Game/WeakPtr.h"
#include "Game/OnlineMessages.h"
#include "gut/CGameDataQuery.h"
#include "gut/CTranslate.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "res/ResModule.h"
#include "support/AssertCapture.h"
#include "support/StatesAppTest.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using NS = qot::HashStringNS;

TEST(ProgressBar, ValueAndMaximumInThousandthsAndAFullBarShortOfOne) {
  CProgressBarProvider bar(NS("TestBar"));
  EXPECT_EQ(ILevelBarProvider::Find(NS("TestBar")), &bar);
  bar.SetMaximum(100);
  bar.SetValue(50);
  EXPECT_FLOAT_EQ(bar.GetStartLevel(), 0.5f);
  EXPECT_FALSE(bar.IsAtMaximum());
  bar.SetValue(100);
  EXPECT_TRUE(bar.IsAtMaximum());
  EXPECT_EQ(bar.GetStartXP(), 99999u);
  EXPECT_FLOAT_EQ(bar.GetStartLevel(), 0.99999f);
  EXPECT_FLOAT_EQ(bar.GetEndLevel(), bar.GetStartLevel());
  EXPECT_EQ(bar.GetLevelThreshold(3), 0u);
  EXPECT_FALSE(bar.IsPaused());
  // The stamp moves with each change.
  const u32 stamp = bar.GetChangeStamp();
  bar.SetValue(7);
  EXPECT_GT(bar.GetChangeStamp(), stamp);
  // Maximum 0: no finite fraction, as read; an empty bar at maximum 0 reads 0, not a wrapped value.
  CProgressBarProvider empty(NS("EmptyBar"));
  empty.SetMaximum(0);
  empty.SetValue(0);
  EXPECT_EQ(empty.GetStartXP(), 0u);
  EXPECT_FALSE(std::isfinite(empty.GetStartLevel()));
  // Values past what thousandths hold are held at the top rather than wrapped.
  empty.SetValue(5000000);
  EXPECT_GE(empty.GetEndXP(), 4294966000u);
}

class LoadingProgress : public test::StatesAppTest {
 protected:
  std::string AppConfig() const override { return "{ .download_speed_treshold 4.0 }"; }
  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    cache = mTmp / "cache";
    std::filesystem::create_directories(cache);
    setenv("QOZ_CACHE_DIR", cache.c_str(), 1);
    applicationChannel = std::make_unique<CChannel>("Application");
    translate = new CTranslate(GetGameDataManager());
    app->AddService(translate);
    module = std::make_unique<CLoadingProgressModule>();
    ASSERT_EQ(module->Init(), 1);
  }
  void TearDown() override {
    module.reset();
    app->RemoveService(translate);
    delete translate;
    applicationChannel.reset();
    unsetenv("QOZ_CACHE_DIR");
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  void Trigger(const char* name, const CPropTable& arguments = CPropTable()) {
    Raised().clear();
    states->GetRootGraph()->ExecuteTrigger(NS(name), arguments);
  }
  static CPropTable State(const char* state) {
    CPropTable t;
    t.Add(NS("state"), NS(state));
    return t;
  }
  static CPropTable Progress(float p) {
    CPropTable t;
    t.Add(NS("progress"), p);
    return t;
  }
  std::string Text(const char* key) {
    gui::CGameDataQuery query;
    query.mProvider = module->GetProvider();
    query.mKey = NS(key);
    const std::string text = query.GetString();
    query.mProvider = nullptr;
    return text;
  }
  // A text resource written under the name and read back through the resource manager (each name
  // once: the manager keeps what it read).
  resRef Doc(const std::string& name, const std::string& text) {
    WriteFile(name, text);
    return qot::GetResManager()->Load(resFileId(name.c_str()));
  }
  bool Flag(const char* key) {
    gui::CGameDataQuery query;
    query.mProvider = module->GetProvider();
    query.mKey = NS(key);
    const bool value = query.GetBool();
    query.mProvider = nullptr;
    return value;
  }

  std::filesystem::path cache;
  std::unique_ptr<CChannel> applicationChannel;
  CTranslate* translate = nullptr;
  std::unique_ptr<CLoadingProgressModule> module;
};

TEST_F(LoadingProgress, PhasesMapTheDownloadAndTheProfileOnTheBar) {
  // The named providers exist from construction, the bar at 0 of 100.
  EXPECT_EQ(ILevelBarProvider::Find(NS("DownloadProgressBar")), module->GetBar());
  EXPECT_EQ(GetGameDataManager()->FindProvider(NS("LoadingProgress")), module->GetProvider());
  EXPECT_EQ(module->GetBar()->GetMaximum(), 100000u);
  EXPECT_EQ(module->GetState(), CLoadingProgressModule::kIdle);

  EXPECT_FLOAT_EQ(CLoadingProgressModule::DownloadFraction(300, 1000), 0.3f);
  EXPECT_EQ(CLoadingProgressModule::DownloadPercent(CLoadingProgressModule::DownloadFraction(300, 1000)), 28u);
  EXPECT_EQ(CLoadingProgressModule::DownloadFraction(5, 0), 0.0f);
  EXPECT_EQ(CLoadingProgressModule::DownloadFraction(1200, 1000), 1.0f);
  EXPECT_EQ(CLoadingProgressModule::DownloadFraction(0xFFFFFFFFull + 10, 0xFFFFFFFFu), 1.0f);
  EXPECT_EQ(CLoadingProgressModule::ProfilePercent(0.5f), 97u);
  EXPECT_EQ(CLoadingProgressModule::ProfilePercent(1.0f), 100u);

  // Downloading without a download module: the stored fraction (1 at first) ends the phase at once.
  Trigger("TARVOCK_SetLoadingProgressState", State("downloading"));
  EXPECT_EQ(module->GetState(), CLoadingProgressModule::kDownloading);
  EXPECT_TRUE(Flag("is_downloading"));
  module->Update(16);
  EXPECT_EQ(module->GetState(), CLoadingProgressModule::kOnlineProfile);
  EXPECT_FALSE(Flag("is_downloading"));
  EXPECT_EQ(module->GetShownPercent(), 95u);

  Trigger("TARVOCK_SetLoadingProfileProgress", Progress(0.5f));
  module->Update(16);
  EXPECT_EQ(module->GetShownPercent(), 97u);
  EXPECT_EQ(module->GetBar()->GetValue(), 97000u);
  const struct {
    float given;
    float kept;
  } clamps[] = {{-3.0f, 0.0f}, {7.0f, 1.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
  for (const auto& c : clamps) {
    Trigger("TARVOCK_SetLoadingProfileProgress", Progress(c.given));
    EXPECT_EQ(module->GetProfileProgress(), c.kept) << c.given;
  }
  // Without "progress" the current one stays.
  Trigger("TARVOCK_SetLoadingProfileProgress", Progress(1.0f));
  Trigger("TARVOCK_SetLoadingProfileProgress");
  module->Update(16);
  EXPECT_EQ(module->GetShownPercent(), 100u);
  EXPECT_TRUE(module->GetBar()->IsAtMaximum());

  // "idle" stops the bar and keeps the provider's phase; an unknown state changes nothing.
  Trigger("TARVOCK_SetLoadingProgressState", State("idle"));
  EXPECT_EQ(module->GetState(), CLoadingProgressModule::kIdle);
  Trigger("TARVOCK_SetLoadingProgressState", State("sideways"));
  EXPECT_EQ(module->GetState(), CLoadingProgressModule::kIdle);
  EXPECT_EQ(module->GetProvider()->mPhase, 1);

  // End takes the triggers away.
  module->End();
  Trigger("TARVOCK_SetLoadingProgressState", State("downloading"));
  EXPECT_EQ(module->GetState(), CLoadingProgressModule::kIdle);
}

TEST_F(LoadingProgress, TextsFollowThePhaseAndTheSpeedThreshold) {
  CLoadingProgressProvider* provider = module->GetProvider();
  EXPECT_EQ(Text("loading_progress_text"), "");  // phase 2 at first
  Trigger("TARVOCK_SetLoadingProgressState", State("downloading"));
  EXPECT_EQ(Text("loading_progress_text"), "DOWNLOADING") << "a speed shown before one was measured";
  provider->mSpeed = 12.5f;
  EXPECT_FALSE(Flag("is_low_speed"));
  EXPECT_EQ(Text("loading_progress_text"), "DOWNLOADING (12.50 Kb/s)");
  // A speed equal to the threshold is a low one: its number in the second text colour.
  provider->mSpeed = 4.0f;
  EXPECT_TRUE(Flag("is_low_speed"));
  EXPECT_EQ(Text("loading_progress_text"), "DOWNLOADING (\xAC" "C14.00 Kb/s\xAC" "C0)");
  Trigger("TARVOCK_SetLoadingProgressState", State("online_profile"));
  EXPECT_EQ(Text("loading_progress_text"), "LOADING");
  EXPECT_EQ(Text("nothing"), "");
  // Without a translation service, no text.
  app->RemoveService(translate);
  EXPECT_EQ(Text("loading_progress_text"), "");
  app->AddService(translate);
}

TEST_F(LoadingProgress, TheExtraContentAnswerIsKeptWholeOrNotAtAll) {
  const std::filesystem::path kept = cache / "extra_content.cfg";
  int n = 0;
  auto answer = [&](s32 result, const std::string& text) {
    const resRef content = Doc("answer" + std::to_string(n++) + ".bin", text);
    ASSERT_NE(content.GetRes(), nullptr);
    TMsgGetOnlineExtraContentResponse response;
    response.mResult = result;
    response.mContent = content.GetRes();
    Raised().clear();
    applicationChannel->SendMessage(response);
    EXPECT_EQ(Count("TARVOCK_RequestDownloadContent_Received"), 1u);
  };
  // A failed answer writes nothing but is still announced.
  answer(1, "{ .ExtraContent [ ] }");
  EXPECT_FALSE(std::filesystem::exists(kept));
  answer(0, "{ .ExtraContent [ { .file \"extra.bin\" .uri \"extra.bin\" .size 10 } ] }");
  ASSERT_TRUE(std::filesystem::exists(kept));
  res::CRes read;
  ASSERT_TRUE(res::LoadResFile(resFileId(qot::io::CFileId(kept.c_str())), read));
  EXPECT_EQ(resLock(&read).DictFind("ExtraContent").GetSize(), 1u);
  const auto size = std::filesystem::file_size(kept);
  // An answer past 1 MiB leaves the kept file as it was.
  std::string big = "{ .ExtraContent [ ] .padding \"" + std::string(CLoadingProgressModule::kMaxExtraContentBytes, 'p') + "\" }";
  answer(0, big);
  EXPECT_EQ(std::filesystem::file_size(kept), size);
  for (const auto& entry : std::filesystem::directory_iterator(cache))
    EXPECT_EQ(entry.path().filename(), "extra_content.cfg") << "a temporary file was left";

  // The request takes the next game-wide number.
  s32 asked = -1;
  struct TListener : CWeakRefTarget {
    s32* out = nullptr;
    void On(const TMsgGetOnlineExtraContentRequest* msg) { *out = msg->mRequestId; }
  } listener;
  listener.out = &asked;
  applicationChannel->RegisterCallback<TMsgGetOnlineExtraContentRequest>(&listener, &TListener::On);
  const u32 before = NextRequestId();
  Trigger("TARVOCK_RequestDownloadContent");
  EXPECT_EQ(asked, s32(before + 1));
  applicationChannel->RemoveAllCallbacks(&listener);
}

TEST_F(LoadingProgress, TheSplashIsCopiedWholeThroughATemporaryName) {
  CLoadingProgressProvider* provider = module->GetProvider();
  const std::filesystem::path copy = cache / "remote_splash_screen";
  // Without a default splash: nothing, and "splash_screen" answers empty.
  Trigger("TARVOCK_SaveSplashScreen");
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(Text("splash_screen"), "");

  // A binding with two elements leaves the default splash alone; with a third it names it.
  gui::CGameDataQuery query;
  provider->BindQuery(&query, resLock(Doc("two.bin", "[ LoadingProgress splash_screen ]")));
  EXPECT_TRUE(provider->mDefaultSplash.IsEmpty());
  std::string picture(50000, '\0');
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = char(i * 7);
  WriteFile("splash.png", picture);
  provider->BindQuery(&query, resLock(Doc("three.bin", "[ LoadingProgress splash_screen @\"splash.png\" ]")));
  EXPECT_EQ(query.mKey, NS("splash_screen"));
  ASSERT_FALSE(provider->mDefaultSplash.IsEmpty());
  EXPECT_NE(Text("splash_screen").find("splash.png"), std::string::npos);

  Trigger("TARVOCK_SaveSplashScreen");
  ASSERT_TRUE(std::filesystem::exists(copy));
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), picture);
  EXPECT_EQ(Text("splash_screen"), copy.string());
  for (const auto& entry : std::filesystem::directory_iterator(cache))
    EXPECT_EQ(entry.path().filename(), "remote_splash_screen") << "a temporary file was left";
}

// A file system whose files say they are longer than they are: a copy must not wait for the rest.
class CLongerThanItIs : public qot::io::CStdFileSystem {
 public:
  using CStdFileSystem::CStdFileSystem;
  bool GetFileSize(const qot::io::CFileId& id, u32* out) override {
    if (!CStdFileSystem::GetFileSize(id, out)) return false;
    *out += 1000;
    return true;
  }
};

TEST_F(LoadingProgress, ASplashThatEndsEarlyIsNotKept) {
  WriteFile("short.png", std::string(30000, 's'));
  CLongerThanItIs files(qot::io::CPath::Normalize(mTmp.Path().c_str()));
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("lying/"), 100, &files);
  module->GetProvider()->mDefaultSplash = resFileId("lying/short.png");
  WriteFile("cache/remote_splash_screen", "the copy of an earlier start");
  test::AssertCapture reports;
  Trigger("TARVOCK_SaveSplashScreen");
  qot::io::CFileSystem::Instance()->Unmount(&files);
  EXPECT_FALSE(std::filesystem::exists(cache / "remote_splash_screen"));
  EXPECT_TRUE(std::filesystem::is_empty(cache)) << "a temporary file was left";
  EXPECT_EQ(reports.Reports().size(), 1u);
}

TEST(SplashScreen, TheLabelBlinksVisibleFadingHiddenAndBack) {
  CSplashScreenModule splash;
  ASSERT_EQ(splash.Init(), 1);
  // 50 ms frames (5 units each): a fully visible label stays for nine updates and fades on the tenth.
  float alpha = 1.0f;
  for (int i = 0; i < 9; ++i) {
    alpha = splash.Step(alpha, 0.05f);
    EXPECT_EQ(alpha, 1.0f) << i;
  }
  alpha = splash.Step(alpha, 0.05f);
  EXPECT_FLOAT_EQ(alpha, 0.95f);
  int fading = 1;
  while (alpha > 0.0f && fading < 100) alpha = splash.Step(alpha, 0.05f), ++fading;
  EXPECT_EQ(fading, 20);  // a second of fading
  // Hidden: five more updates at 0, back to 1 on the sixth.
  for (int i = 0; i < 5; ++i) {
    alpha = splash.Step(alpha, 0.05f);
    EXPECT_EQ(alpha, 0.0f) << i;
  }
  EXPECT_EQ(splash.Step(alpha, 0.05f), 1.0f);
  // A label laid out at 0.5 fades at once.
  ASSERT_EQ(splash.Init(), 1);
  EXPECT_FLOAT_EQ(splash.Step(0.5f, 0.05f), 0.45f);
  // Without a GUI the module finds no label: updating and ending do nothing.
  splash.Update(50);
  splash.End();
}

}  // namespace
