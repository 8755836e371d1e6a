// The application's front-end pieces: the system information provider ("SystemInfoProvider") and the
// sound module's GUI sound manager, alone and with the sample title's button played through the
// silent output.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "Modules/Sound/CGuiSoundManager.h"
#include "Modules/Sound/CSoundGameModule.h"
#include "Modules/FrontEnd/CSystemInfoProvider.h"
#include "Modules/Sound/SoundMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/WeakPtr.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileTypes.h"
#include "gfx/api/CAPI.h"
#include "gui/CLayout.h"
#include "gui/GuiModule.h"
#include "gut/CGameDataQuery.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/modules/Services.h"
#include "sal/audio_out.h"
#include "snd/snd.h"
#include "support/AssertCapture.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"
#include "support/SampleDocument.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using NS = qot::HashStringNS;

// A file's name part in lower case: names are ids, spelled as first met.
std::string Name(const resFileId& file) {
  std::string name = file.GetNameId().c_str();
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Everything sent on "SoundManager".
class SoundTrace : public CWeakRefTarget {
 public:
  void Attach(CChannel* channel) {
    channel->RegisterCallback<TMsgPlaySound>(this, &SoundTrace::OnPlay);
    channel->RegisterCallback<TMsgRemoveSound>(this, &SoundTrace::OnRemove);
  }
  void OnPlay(const TMsgPlaySound* msg) {
    lines.push_back("play " + Name(msg->mFile) + " " + msg->mTag.c_str());
  }
  void OnRemove(const TMsgRemoveSound* msg) { lines.push_back("remove " + Name(msg->mFile)); }
  std::vector<std::string> lines;
};

using SystemInfo = test::RuntimeTest;

TEST_F(SystemInfo, ScreenClassesVersionsAndDataVersions) {
  struct {
    s32 dpi, width, height;
    const char* expected;
  } const kScreens[] = {
      {326, 640, 1136, "normal,xhdpi"}, {264, 1536, 2048, "xlarge,xhdpi"}, {163, 320, 480, "small,mdpi"},
      {132, 768, 1024, "xlarge,ldpi"},  {220, 1280, 720, "large,hdpi"},    {180, 480, 800, "normal,mdpi"},
      {140, 240, 320, "small,ldpi"},    {261, 1080, 1920, "xlarge,xhdpi"},  {0, 640, 960, ""},
      {326, 0, 960, "xhdpi"},
  };
  for (const auto& s : kScreens) {
    char out[CSystemInfoProvider::kExtraSize];
    CSystemInfoProvider::FormatScreenClass(s.dpi, s.width, s.height, out);
    EXPECT_STREQ(out, s.expected) << s.dpi << " " << s.width << "x" << s.height;
  }
  char version[CSystemInfoProvider::kTextSize];
  EXPECT_TRUE(CSystemInfoProvider::FormatVersion("2.1", "", version));
  EXPECT_STREQ(version, "2.1");
  EXPECT_TRUE(CSystemInfoProvider::FormatVersion("2.1", "740", version));
  EXPECT_STREQ(version, "2.1 (740)");
  EXPECT_TRUE(CSystemInfoProvider::FormatVersion("2.1", nullptr, version));
  EXPECT_STREQ(version, "2.1");
  EXPECT_FALSE(CSystemInfoProvider::FormatVersion(nullptr, "740", version));
  EXPECT_STREQ(version, "");

  test::FakeGuiSystem gui;
  CSystemInfoProvider provider("SystemInfoProvider");
  EXPECT_EQ(gui.dataManager.FindProvider(NS("SystemInfoProvider")), &provider);
  auto text = [&](const char* key) {
    gui::CGameDataQuery query;
    query.mProvider = &provider;
    query.mKey = NS(key);
    const std::string answer = query.GetString();
    query.mProvider = nullptr;
    return answer;
  };
  test::TSampleDoc versions("{ .two [ \"1.2\" 7 ] .none 3 .long [ "
                            "\"" + std::string(200, 'a') + "\" \"" + std::string(100, 'b') + "\" ] }");
  provider.SetDataVersions(versions.Lock().DictFind("two"));
  EXPECT_EQ(text("data_version"), "1.2; ");  // a number is no text: its version is empty
  test::TSampleDoc texts("[ \"1.2\" \"7\" ]");
  provider.SetDataVersions(texts.Lock());
  EXPECT_EQ(text("data_version"), "1.2; 7");
  provider.SetDataVersions(versions.Lock().DictFind("long"));
  EXPECT_EQ(text("data_version"), std::string(200, 'a') + "; " + std::string(53, 'b'));  // cut at 255
  provider.SetDataVersions(versions.Lock().DictFind("none"));
  EXPECT_EQ(provider.GetDataVersionCount(), 0u);
  EXPECT_EQ(text("data_version"), "");

  // The community ids are the device's user profile's tokens of kinds 1 to 3; none without a profile.
  for (const char* key : {"gamecenter_id", "facebook_id", "weibo_id"}) EXPECT_EQ(text(key), "") << key;
  {
    CUserProfile* previous = CUserProfile::GetDeviceProfile();
    CUserProfile user;
    user.SetToken(TOKEN_TYPE_GAME_CENTER, qot::HashStringCS("G:1001"));
    user.SetToken(TOKEN_TYPE_WEIBO, qot::HashStringCS("wb-7"));
    CUserProfile::SetDeviceProfile(&user);
    EXPECT_EQ(text("gamecenter_id"), "G:1001");
    EXPECT_EQ(text("facebook_id"), "");
    EXPECT_EQ(text("weibo_id"), "wb-7");
    CUserProfile::SetDeviceProfile(previous);
  }
  EXPECT_EQ(text("ios_version"), text("android_version"));
  EXPECT_NE(text("device").find('('), std::string::npos);
  EXPECT_EQ(text("nothing"), "");
  gui::CGameDataQuery flag;
  flag.mProvider = &provider;
  flag.mKey = NS("is_ios");
  EXPECT_TRUE(flag.GetBool());
  flag.mKey = NS("is_android");
  EXPECT_FALSE(flag.GetBool());
  EXPECT_FLOAT_EQ(flag.GetFloat(), 0.0f);
  flag.mKey = NS("dpi");
  EXPECT_GT(flag.GetFloat(), 0.0f);
  flag.mProvider = nullptr;
}

// The manager's own rules, driven through its listener with control records.
class GuiSounds : public test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    channel = new CChannel("SoundManager");
    trace.Attach(channel);
  }
  void TearDown() override {
    delete channel;
    RuntimeTest::TearDown();
  }
  // Controls are told apart by their handles: any distinct addresses do.
  guiControl Control(int i) { return guiControl(reinterpret_cast<const gui::CControl*>(&slots[i])); }
  void Event(u32 kind, const char* name, int control, const resLock& data = resLock()) {
    guiEventInfo info;
    info.mRes = data;
    info.mControl = Control(control);
    manager.OnGuiEvent(kind, NS(name), dtl::any(info));
  }

  CChannel* channel = nullptr;
  SoundTrace trace;
  gui::CGuiSoundManager manager;
  int slots[4] = {};
};

TEST_F(GuiSounds, ControlsPlayAndDropTheSoundsOfTheirLayoutData) {
  test::TSampleDoc doc(R"({
    .released { .sounds { .mouse_released @"s/up.wav" } }
    .both { .sounds { .mouse_pressed @"s/down.wav" .mouse_released @"s/up2.wav"
                      .actions [ { .name go .file @"s/go1.wav" } { .name go .file @"s/go2.wav" }
                                 { .name half } { .file @"s/x.wav" } { .name other .file @"s/other.wav" } ] } }
    .third { .sounds { .actions [ { .name go .file @"s/go3.wav" } ] } }
    .none { .text "no sounds" }
  })");
  const resLock root = doc.Lock();
  Event(3, "a", 0, root.DictFind("released"));
  Event(3, "b", 1, root.DictFind("both"));
  Event(3, "c", 2, root.DictFind("third"));
  Event(3, "d", 3, root.DictFind("none"));
  EXPECT_EQ(manager.GetControlCount(), 3u);
  EXPECT_EQ(manager.FindControl(Control(1))->mSounds.size(), 5u);  // entries without name or file are skipped

  // Only "mouse_released": a press plays nothing, a release plays it.
  Event(1, "", 0);
  EXPECT_TRUE(trace.lines.empty());
  Event(2, "", 0);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"play up gui_effects"}));
  // Two sounds of one action name both play for their control.
  trace.lines.clear();
  Event(0, "go", 1);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"play go1 gui_effects", "play go2 gui_effects"}));
  // Without a control: the first sound of the name among all controls, in control order.
  trace.lines.clear();
  manager.OnGuiEvent(0, NS("go"), dtl::any(NS()));
  ASSERT_EQ(trace.lines.size(), 1u);
  const bool secondFirst = Control(1) < Control(2);
  EXPECT_EQ(trace.lines[0], secondFirst ? "play go1 gui_effects" : "play go3 gui_effects");
  // Destruction sends one removal per stored pair, presses and releases included, and forgets them.
  trace.lines.clear();
  Event(4, "b", 1);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"remove down", "remove up2", "remove go1", "remove go2",
                                                   "remove other"}));
  EXPECT_EQ(manager.FindControl(Control(1)), nullptr);
  // A second creation of the same control adds its sounds again.
  Event(3, "a", 0, root.DictFind("released"));
  EXPECT_EQ(manager.FindControl(Control(0))->mSounds.size(), 2u);
  // Other kinds are ignored; without the channel nothing plays and nothing is removed.
  trace.lines.clear();
  Event(5, "", 0);
  delete channel;
  channel = nullptr;
  Event(2, "", 0);
  Event(4, "a", 0);
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_NE(manager.FindControl(Control(0)), nullptr);
  manager.Stop();
  EXPECT_EQ(manager.GetControlCount(), 0u);
}

// A layout entry names at most kMaxSoundsPerControl sounds, however long its list.
TEST_F(GuiSounds, AControlKeepsABoundedListOfSounds) {
  std::string text = "{ .sounds { .mouse_pressed @\"p.wav\" .actions [";
  for (int i = 0; i < 500; ++i) text += " { .name a" + std::to_string(i) + " .file @\"f.wav\" }";
  test::TSampleDoc doc(text + " ] } }");
  Event(3, "x", 0, doc.Lock());
  EXPECT_EQ(manager.FindControl(Control(0))->mSounds.size(), gui::CGuiSoundManager::kMaxSoundsPerControl);
}

// The sample title's "Play" button (and the results' "Menu") clicks as it is pressed and released: the sound module
// started on the package the build made (its sound document and the sounds it synthesised), the GUI
// on the package's title layout, the button pressed through the layout, the clicks heard through the
// silent output; the layout's end drops them again.
TEST_F(GuiSounds, TheSampleTitleButtonClicks) {
  for (const char* name : {"core.pakh", "core.pakd000"})
    std::filesystem::copy_file(std::filesystem::path(QOZ_SAMPLE_PACKAGE_DIR) / name, mTmp / name);
  const dtl::vector<qot::io::CPath> noFolders;
  qot::io::CPackagerFileSystem* package =
      qot::io::CPackagerFileSystem::Open(qot::io::CFileId("core"), qot::io::CPath::Normalize("sgx"), noFolders);
  ASSERT_NE(package, nullptr);
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 0, package);
  struct Unmount {
    qot::io::CPackagerFileSystem* package;
    ~Unmount() { qot::io::CFileSystem::Instance()->UnmountAndDestroy(package); }
  } unmount{package};
  {
    test::AssertCapture quiet;  // no device: the scene graph says so
    ASSERT_TRUE(gfx::CAPI::Create(nullptr, qot::GetResManager()));
  }
  gui::GetModule();
  ASSERT_EQ(qot::LoadModules("gui"), 0);
  sal::SetSilentAudioOut(true);
  ASSERT_EQ(snd::GetModule()->Init(), 0);
  delete channel;  // the sound module makes its own
  channel = nullptr;
  {
    CSoundGameModule sound;
    ASSERT_EQ(sound.Init(), 1);
    ASSERT_TRUE(sound.GetData()->mGuiSounds->IsStarted());
    trace.Attach(CChannelRegistry::Get()->FindChannel("SoundManager"));
    guiLayout title = guiAPI::Get().LoadLayout(NS("1"), resFileId("data/ui/title.ui.bin"));
    ASSERT_TRUE(title.IsValid());
    EXPECT_EQ(sound.GetData()->mGuiSounds->GetControlCount(), 1u);  // the play button
    gui::CLayout* layout = title.Get();
    ASSERT_TRUE(layout->OnTouchDown(240, 212, nullptr));
    layout->OnTouchUp(240, 212, nullptr);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"play click gui_effects", "play click_up gui_effects"}));
    auto* out = dynamic_cast<sal::CAudioOutSilent*>(snd::GetDevice().GetOutput());
    ASSERT_NE(out, nullptr);
    std::vector<s16> block(2 * 2048);
    u32 heard = 0;
    for (int i = 0; i < 4; ++i) {
      out->Pull(block.data(), 2048);
      for (s16 v : block) heard += v != 0;
    }
    EXPECT_GT(heard, 1000u);
    trace.lines.clear();
    title.Destroy();
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"remove click", "remove click_up"}));
    EXPECT_EQ(sound.GetData()->mGuiSounds->GetControlCount(), 0u);
    // The results' way back to the title clicks the same way.
    guiLayout results = guiAPI::Get().LoadLayout(NS("1"), resFileId("data/ui/results.ui.bin"));
    ASSERT_TRUE(results.IsValid());
    const gui::CControl* back = results.Get()->FindControl(NS("back_button"));
    ASSERT_NE(back, nullptr);
    const auto* sounds = sound.GetData()->mGuiSounds->FindControl(guiControl(back));
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->mSounds.size(), 2u);
    results.Destroy();
    sound.End();
    EXPECT_FALSE(sound.GetData()->mGuiSounds->IsStarted());
  }
  snd::GetDevice().ReleaseVoices();
  snd::GetModule()->Shutdown();
  sal::SetSilentAudioOut(false);
  qot::UnloadModules("gui");
  gfx::CAPI::Destroy();
}

}  // namespace
