// The settings, translation and telephony services.
#include "gut/CGameApp.h"
#include "gut/CSettings.h"
#include "gut/CTelephonyService.h"
#include "gut/CTranslate.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/OsEventQueue.h"
#include "sal/audio_out.h"
#include "snd/SoundObjects.h"
#include "snd/snd.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;

template <class T, class... Args>
T* New(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

class BackgroundModule : public FakeModule {
 public:
  using FakeModule::FakeModule;
  int OnEnterBackground() override {
    Log("background");
    return 0;
  }
  int OnEnterForeground() override {
    Log("foreground");
    return 0;
  }
};

class AppServices : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    WriteFile("empty.cfg", "{ }");
    SetArgs({"quillbrawler", "-cfg", mTmp / "empty.cfg"});
    app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(app->Init());
    sal::ClearEvents(true);
  }
  void TearDown() override {
    app->Shutdown();
    RuntimeTest::TearDown();
  }
  // Pushes the events and makes them the half the service reads next.
  static void Events(std::initializer_list<std::pair<sal::EEvent, int>> events) {
    for (const auto& e : events) {
      CPropTable table;
      if (e.first == sal::EEvent_FocusChanged)
        table.Add<bool>(qot::HashStringNS(sal::kOsEventAppHasFocus), e.second != 0);
      if (e.first == sal::EEvent_ResolutionChanged) {
        table.Add<s32>(qot::HashStringNS(sal::kOsEventResX), e.second);
        table.Add<s32>(qot::HashStringNS(sal::kOsEventResY), e.second / 2);
      }
      sal::PushOsEvent(e.first, table);
    }
    sal::ClearEvents(false);
  }

  CGameApp* app = nullptr;
  Trace trace;
};

struct Recorder {
  Trace* trace;
  const char* name;
  void Call() { trace->push_back(name); }
  void OnConnection(EConnectionType type) { trace->push_back(std::string(name) + std::to_string(int(type))); }
};

TEST_F(AppServices, FocusLostAndGainedInOneFrame) {
  // Without a sound module the engine has no sound handles and pauses nothing.
  CEngine* engine = app->GetEngine();
  EXPECT_FALSE(engine->GetSoundDevice().IsValid());
  EXPECT_FALSE(engine->GetSoundChannel().IsValid());
  EXPECT_FALSE(engine->GetSoundBank().IsValid());
  CTelephonyService* phone = New<CTelephonyService>();
  app->AddService(phone);
  Recorder focus{&trace, "focus"};
  phone->AddEventHandler(sal::EEvent_FocusChanged, CTelephonyService::THandler(&focus, &Recorder::Call));
  Events({{sal::EEvent_FocusChanged, 0}, {sal::EEvent_FocusChanged, 1}, {sal::EEvent_ResolutionChanged, 800}});
  Step(1);  // the service runs every frame
  EXPECT_EQ(trace, (Trace{"focus", "focus"}));
  EXPECT_FALSE(engine->GetSoundChannel().IsValid());
  EXPECT_TRUE(phone->HasFocus());
  EXPECT_EQ(app->GetEngine()->GetSurfaceWidth(), 800);
  EXPECT_EQ(app->GetEngine()->GetSurfaceHeight(), 400);
  trace.clear();
  Step(1);  // the half was flushed: nothing twice
  EXPECT_TRUE(trace.empty());
}

TEST_F(AppServices, TheSoundModulesHandlesAndTheChannelPausedWithoutFocus) {
  sal::SetSilentAudioOut(true);
  ASSERT_EQ(snd::GetModule()->Init(), 0);
  CEngine* engine = app->GetEngine();
  EXPECT_EQ(engine->GetSoundDevice().mPtr, snd::GetDevice().mPtr);
  const sndChannel channel = engine->GetSoundChannel();
  ASSERT_TRUE(channel.IsValid());
  EXPECT_EQ(engine->GetSoundChannel().mPtr, channel.mPtr);  // made once
  EXPECT_EQ(channel.mPtr->mVoices.size(), CEngine::kSoundChannelVoices);

  CTelephonyService* phone = New<CTelephonyService>();
  app->AddService(phone);
  Events({{sal::EEvent_FocusChanged, 0}});
  Step(1);
  EXPECT_EQ(channel.mPtr->mPaused, 1);
  Events({{sal::EEvent_FocusChanged, 1}});
  Step(1);
  EXPECT_EQ(channel.mPtr->mPaused, 0);
  engine->PauseSound();
  EXPECT_EQ(channel.mPtr->mPaused, 1);

  // The bank loads a file once and, once released, again.
  sndBank bank = engine->GetSoundBank();
  ASSERT_TRUE(bank.IsValid());
  const qot::io::CFileId ogg(QOZ_TEST_DATA "/snd/tone_mono.ogg");
  const sndSoundData tone = bank.GetSound(ogg);
  ASSERT_TRUE(tone.IsValid());
  EXPECT_EQ(bank.GetSound(ogg).mPtr, tone.mPtr);
  bank.Release(tone);
  EXPECT_TRUE(tone.IsValid());
  EXPECT_NE(bank.GetSound(ogg).mPtr, tone.mPtr);
  bank = sndBank();

  // The module goes down and up again: a new device, and a new channel made paused while unfocused.
  snd::GetModule()->Shutdown();
  EXPECT_FALSE(engine->GetSoundDevice().IsValid());
  EXPECT_FALSE(engine->GetSoundBank().IsValid());
  ASSERT_EQ(snd::GetModule()->Init(), 0);
  const sndChannel again = engine->GetSoundChannel();
  ASSERT_TRUE(again.IsValid());
  EXPECT_NE(again.mPtr, channel.mPtr);
  EXPECT_EQ(again.mPtr->mPaused, 1);
  engine->ResumeSound();
  EXPECT_EQ(again.mPtr->mPaused, 0);
  // The device lets go of its voices: the same device at the same address, yet the channel plays
  // nowhere and is made again.
  engine->GetSoundDevice().ReleaseVoices();
  const sndChannel third = engine->GetSoundChannel();
  ASSERT_TRUE(third.IsValid());
  EXPECT_NE(third.mPtr, again.mPtr);
  EXPECT_TRUE(third.IsBoundTo(engine->GetSoundDevice()));
  snd::GetModule()->Shutdown();
  sal::SetSilentAudioOut(false);
  EXPECT_FALSE(engine->GetSoundChannel().IsValid());
}

TEST_F(AppServices, BackgroundAndForegroundOrderAgainstTheLoadedModules) {
  New<BackgroundModule>("Loaded", &trace);
  qot::LoadModules("Loaded");
  CTelephonyService* phone = New<CTelephonyService>();
  app->AddService(phone);
  Recorder back{&trace, "handler4"}, front{&trace, "handler5"};
  phone->AddEventHandler(sal::EEvent_EnterBackground, CTelephonyService::THandler(&back, &Recorder::Call));
  phone->AddEventHandler(sal::EEvent_EnterBackground, CTelephonyService::THandler(&back, &Recorder::Call));
  phone->AddEventHandler(sal::EEvent_EnterForeground, CTelephonyService::THandler(&front, &Recorder::Call));
  trace.clear();
  Events({{sal::EEvent_EnterBackground, 0}, {sal::EEvent_EnterForeground, 0}});
  CTelephonyService::ProcessEvents();
  // A handler added twice runs twice.
  EXPECT_EQ(trace, (Trace{"handler4", "handler4", "Loaded:background", "Loaded:foreground", "handler5"}));
  qot::UnloadModules("Loaded");
  app->Shutdown();
  app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), false);  // for TearDown, before the trace goes
}

TEST_F(AppServices, ConnectionListeners) {
  CTelephonyService* phone = New<CTelephonyService>();
  app->AddService(phone);
  Recorder a{&trace, "a"}, b{&trace, "b"};
  const CTelephonyService::TConnectionListener la(&a, &Recorder::OnConnection), lb(&b, &Recorder::OnConnection);
  phone->AddConnectionListener(la);
  phone->AddConnectionListener(lb);
  phone->AddConnectionListener(la);
  phone->AddConnectionListener(CTelephonyService::TConnectionListener());  // ignored
  gut::NotifyConnectionChanged(CONNECTION_WIFI);
  EXPECT_EQ(trace, (Trace{"a2", "b2", "a2"}));
  trace.clear();
  phone->RemoveConnectionListener(la);  // both entries
  gut::NotifyConnectionChanged(CONNECTION_NONE);
  EXPECT_EQ(trace, (Trace{"b1"}));
}

TEST_F(AppServices, SettingsAndTheirConsoleCommand) {
  FakeGuiSystem gui;
  CSettings* settings = New<CSettings>(GetGameDataManager(), "GlobalSettings", true);
  app->AddService(settings);
  EXPECT_EQ(gui.dataManager.FindProvider("globalsettings"), settings);
  EXPECT_EQ(app->GetService<CSettings>(), settings);

  const u32 before = settings->GetChangeStamp();
  settings->SetInt("volume", 3);
  const u32 changed = settings->GetChangeStamp();
  EXPECT_NE(changed, before);
  settings->SetInt("volume", 3);  // the same value: the stamp stays
  EXPECT_EQ(settings->GetChangeStamp(), changed);
  settings->SetString("name", "Quill");
  settings->SetFloatIfMissing("volume", 9.0f);
  EXPECT_EQ(settings->GetInt("VOLUME"), 3);
  EXPECT_STREQ(settings->GetString("name"), "Quill");
  EXPECT_STREQ(settings->GetString("absent"), "");

  qot::CTextWriter writer;
  writer.Begin();
  ASSERT_TRUE(gut::GetCommandHelp("DumpSettings", writer));
  ASSERT_EQ(writer.GetLineCount(), 2u);
  EXPECT_STREQ(writer.GetLine(0).mText, "DumpSettings");
  EXPECT_STREQ(writer.GetLine(1).mText, "\tHace un log los settings actuales");
  EXPECT_TRUE(gut::RunCommand("DumpSettings", writer));
  writer.Begin();
  settings->GetCommandHelp("Other", writer);
  EXPECT_EQ(writer.GetLineCount(), 0u);

  CTranslate* translate = New<CTranslate>(GetGameDataManager());
  app->AddService(translate);
  EXPECT_STREQ(translate->Translate("ID_OK"), "ID_OK");
  EXPECT_STREQ(translate->Translate(nullptr), "");
  EXPECT_NE(gui.dataManager.FindProvider("Translate"), nullptr);

  // Destroying the services takes them out of the GUI's manager and the console.
  app->Shutdown();
  app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), false);
  EXPECT_EQ(gui.dataManager.GetProviderCount(), 0u);
  EXPECT_FALSE(gut::IsCommandRegistered("DumpSettings"));
}

}  // namespace
