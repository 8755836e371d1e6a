// The application's developer keys on a running application: the debug-module toggles, pausing and
// stepping the scheduler, and the screenshot written as a TGA file that reads back as an image.
#include <stb/stb_image.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/qot/ExposerRecorder.h"
#include "gal/Stats.h"
#include "gut/CGameApp.h"
#include "gut/DevTools.h"
#include "numeric/GVec.h"
#include "qot/io/AskSaveFileName.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/TEnumerated.h"
#include "support/AssertCapture.h"
#include "support/GutRuntime.h"
#include "support/RedSquare.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;
using TSize = GVec2<u16>;

// Answers the screenshot dialog with its own values and remembers what it was asked.
class DialogExposer : public CExposerRecorder {
 public:
  bool QueryUserValue(CPropTable& request, const qot::HashStringNS& message) override {
    title = message.c_str();
    asked = request.Clone();
    if (!answer) return false;
    request.FindAndSetValue<TSize>(NS("Capture Resolution"), capture);
    request.FindAndSetValue<TSize>(NS("Crop Region Origin"), origin);
    request.FindAndSetValue<TSize>(NS("Crop Region Size"), crop);
    request.FindAndSetValue<bool>(NS("Hide Sprites"), hideSprites);
    qot::TEnumerated format;
    request.GetValue<qot::TEnumerated>(NS("Texture format"), format);
    format.mValue = rgba ? 1 : 0;
    request.FindAndSetValue<qot::TEnumerated>(NS("Texture format"), format);
    // What the capture saw of the flags.
    return true;
  }

  bool answer = true;
  TSize capture{0, 0};
  TSize origin{0, 0};
  TSize crop{0, 0};
  bool hideSprites = true;
  bool rgba = false;
  std::string title;
  CPropTable asked;
};

bool gGiveName = true;
bool AskName(qot::io::CFileId& file, const char*, const char*) {
  if (gGiveName) file = qot::io::CFileId("save/shots/capture.png");  // the extension becomes "tga"
  return gGiveName;
}

class DevKeys : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    LoadGraphics();
    WriteFile("keys.cfg", "{ .Engine { .Display { .Width 640 .Height 480 } .ClearColor [0.0 0.0 1.0 1.0] } }");
    std::filesystem::create_directories(mTmp / "save/shots");
    SetArgs({"quillbrawler", "-cfg", mTmp / "keys.cfg"});
    app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), true);
    ASSERT_TRUE(app->Init());
    module = cfg::CreateObject<FakeModule>(0, cfg::TMemoryMonitorInfo(), "Mod", &trace);
    app->GetModuleManager()->EnableModule(app->GetModuleManager()->AddModule(module));
    qot::CreateExposeCore();
    qot::ExposeRegister(NS("dialog"), &exposer);
    qot::io::SetSaveFileNameAsker(&AskName);
    gGiveName = true;
  }
  void TearDown() override {
    qot::io::SetSaveFileNameAsker(nullptr);
    qot::ExposeUnregister(NS("dialog"), &exposer);
    qot::DestroyExposeCore();
    exposer.asked = CPropTable();  // before the allocators go
    app->Shutdown();
    gal::Stats().mHideSprites = 0;
    gal::Stats().mHideDebugDraw = 0;
    RuntimeTest::TearDown();
  }
  // A key event as the input layer hands it to the application, with the developer bit set unless told otherwise.
  void Key(s32 code, bool pressed, u32 modifiers = 1) {
    qot::input::TInputEventButton key;
    key.mKind = qot::input::EInputEventKind_Button;
    key.mAction = pressed ? qot::input::EButtonAction_Pressed : qot::input::EButtonAction_Released;
    key.mKey = code;
    key.mModifiers = modifiers;
    trace.clear();
    exposer.Clear();
    app->OnInputEvent(key);
    // A key the developer keys leave reaches the modules first.
    consumed = !Travelled();
  }
  // Whether the event went on to the modules.
  bool Travelled() const { return !trace.empty() && trace[0] == "Mod:key"; }
  s32 State(TTypeKey type) const {
    const CGameModuleManager* modules = app->GetModuleManager();
    return modules->GetDesc(modules->FindModuleByType(type)).mState;
  }

  CGameApp* app = nullptr;
  FakeModule* module = nullptr;
  Trace trace;
  DialogExposer exposer;
  bool consumed = false;
};

TEST_F(DevKeys, PauseAndStepKeysDriveTheScheduler) {
  qot::time::PauseScheduler(false);
  Key(CGameApp::kKeyStepLong, true);  // running: not a step, and it travels on
  EXPECT_FALSE(consumed);
  EXPECT_TRUE(Travelled());

  Key(CGameApp::kKeyPause, true);
  EXPECT_TRUE(consumed);
  EXPECT_FALSE(Travelled());
  EXPECT_TRUE(qot::time::IsSchedulerPaused());
  Key(CGameApp::kKeyPause, false);  // the release is not the key's
  EXPECT_FALSE(consumed);
  EXPECT_TRUE(qot::time::IsSchedulerPaused());

  struct Case {
    s32 key;
    u64 advance;
  };
  for (const Case c : {Case{CGameApp::kKeyStepLong, 33}, Case{CGameApp::kKeyStepShort, 17}}) {
    const u64 before = qot::time::GetSchedulerTime();
    Key(c.key, true);
    EXPECT_EQ(qot::time::GetSchedulerTime() - before, c.advance) << c.key;
    EXPECT_TRUE(consumed) << c.key;
  }

  // Without the developer bit nothing is a developer key.
  Key(CGameApp::kKeyPause, true, 0);
  EXPECT_FALSE(consumed);
  EXPECT_TRUE(Travelled());
  EXPECT_TRUE(qot::time::IsSchedulerPaused());

  Key(CGameApp::kKeyPause, true);
  EXPECT_FALSE(qot::time::IsSchedulerPaused());
  const u64 before = qot::time::GetSchedulerTime();
  Key(CGameApp::kKeyStepShort, true);
  EXPECT_FALSE(consumed);
  EXPECT_EQ(qot::time::GetSchedulerTime(), before);
  qot::time::PauseScheduler(true);
}

TEST_F(DevKeys, DebugModuleKeysToggleOnReleaseAndTravelOn) {
  struct Case {
    s32 key;
    TTypeKey type;
  };
  for (const Case c : {Case{CGameApp::kKeyGfxDebug, CGfxDebugMode::GetClassType()},
                       Case{CGameApp::kKeyPhyDebug, CPhyDebugMode::GetClassType()}}) {
    ASSERT_EQ(State(c.type), CGameModuleManager::kInactive) << c.key;
    Key(c.key, true);  // pressed: nothing
    EXPECT_EQ(State(c.type), CGameModuleManager::kInactive) << c.key;
    Key(c.key, false);
    EXPECT_EQ(State(c.type), CGameModuleManager::kActive) << c.key;
    EXPECT_FALSE(consumed) << c.key;
    EXPECT_TRUE(Travelled()) << c.key;
    Key(c.key, false);
    EXPECT_EQ(State(c.type), CGameModuleManager::kInactive) << c.key;
  }
  // Absent modules: nothing happens.
  CGameModuleManager* modules = app->GetModuleManager();
  const u32 index = modules->FindModuleByType(CGfxDebugMode::GetClassType());
  IGameModule* gfxDebug = modules->GetDesc(index).mModule;
  modules->RemoveModule(index);
  Key(CGameApp::kKeyGfxDebug, false);
  EXPECT_FALSE(consumed);
  EXPECT_TRUE(Travelled());
  cfg::DestroyObject(0, gfxDebug);
}

TEST_F(DevKeys, TheScreenshotKeyWritesAReadableImage) {
  gal::Stats().mHideDebugDraw = 1;
  ASSERT_TRUE(app->GetEngine()->Render());  // a running application has drawn its frames
  Key(CGameApp::kKeyScreenshot, true);
  EXPECT_TRUE(consumed);
  EXPECT_FALSE(Travelled());
  EXPECT_EQ(exposer.title, "Screenshot params");
  // The dialog's defaults: the viewport, no crop, the flags as they were, "R8G8B8".
  TSize size;
  ASSERT_TRUE(exposer.asked.GetValue<TSize>(NS("Capture Resolution"), size));
  EXPECT_EQ(size.x, 640);
  EXPECT_EQ(size.y, 480);
  bool flag = true;
  ASSERT_TRUE(exposer.asked.GetValue<bool>(NS("Hide Sprites"), flag));
  EXPECT_FALSE(flag);
  ASSERT_TRUE(exposer.asked.GetValue<bool>(NS("Hide DebugDraw"), flag));
  EXPECT_TRUE(flag);
  qot::TEnumerated format;
  ASSERT_TRUE(exposer.asked.GetValue<qot::TEnumerated>(NS("Texture format"), format));
  ASSERT_EQ(format.mItems.size(), 2u);
  EXPECT_EQ(format.mValue, 0u);
  EXPECT_EQ(format.mItems[format.mValue].second, NS("R8G8B8"));
  EXPECT_EQ(format.mItems[1].second, NS("R8G8B8A8"));
  // The flags come back after the capture.
  EXPECT_EQ(gal::Stats().mHideSprites, 0);
  EXPECT_EQ(gal::Stats().mHideDebugDraw, 1);

  // Capture 0 x 0 and crop 0 x 0: 400 x 320 at the origin of the screen-sized image.
  const std::string path = mTmp / "save/shots/capture.tga";
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<u8, void (*)(void*)> image(stbi_load(path.c_str(), &w, &h, &channels, 0), &stbi_image_free);
  ASSERT_NE(image, nullptr) << path;
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 320);
  EXPECT_EQ(channels, 3);
  // The clear colour, blue, everywhere.
  EXPECT_EQ(image.get()[0], 0);
  EXPECT_EQ(image.get()[2], 255);
  EXPECT_EQ(image.get()[(w * h - 1) * 3 + 2], 255);

  // A cropped RGBA capture at a resolution of its own.
  exposer.capture = TSize(320, 240);
  exposer.origin = TSize(20, 10);
  exposer.crop = TSize(0, 100);
  exposer.rgba = true;
  std::filesystem::remove(path);
  Key(CGameApp::kKeyScreenshot, true);
  image.reset(stbi_load(path.c_str(), &w, &h, &channels, 0));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(channels, 4);
  EXPECT_TRUE(exposer.WithoutNotices().empty()) << "no message box";
}

// The file holds the frame as it was drawn: the top row first once read, the crop's origin at the
// image's top-left corner.
TEST_F(DevKeys, TheScreenshotFileKeepsTheFramesRowsAndCrop) {
  TRedSquare square;
  app->GetEngine()->AddRenderCallback(CEngine::TFrameCallback(&square, &TRedSquare::Draw));
  const std::string path = mTmp / "save/shots/capture.tga";
  struct Case {
    TSize origin, crop;
    int width, height;
    std::vector<std::pair<int, int>> red, blue;
  };
  const Case cases[] = {
      {TSize(0, 0), TSize(0, 0), 400, 320, {{8, 4}, {23, 19}}, {{7, 4}, {8, 20}, {10, 315}}},
      {TSize(8, 4), TSize(32, 32), 32, 32, {{0, 0}, {15, 15}}, {{16, 0}, {0, 16}, {31, 31}}},
  };
  for (const Case& c : cases) {
    exposer.origin = c.origin;
    exposer.crop = c.crop;
    std::filesystem::remove(path);
    Key(CGameApp::kKeyScreenshot, true);
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<u8, void (*)(void*)> image(stbi_load(path.c_str(), &w, &h, &channels, 3), &stbi_image_free);
    ASSERT_NE(image, nullptr) << c.origin.x;
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    auto pixel = [&](std::pair<int, int> at) {
      const u8* p = image.get() + (at.second * w + at.first) * 3;
      return std::vector<int>{p[0], p[1], p[2]};
    };
    for (const auto& at : c.red) EXPECT_EQ(pixel(at), (std::vector<int>{255, 0, 0})) << at.first << "," << at.second;
    for (const auto& at : c.blue) EXPECT_EQ(pixel(at), (std::vector<int>{0, 0, 255})) << at.first << "," << at.second;
  }
  app->GetEngine()->RemoveRenderCallback(CEngine::TFrameCallback(&square, &TRedSquare::Draw));
}

TEST_F(DevKeys, ACancelledDialogOrNoNameWritesNothing) {
  exposer.answer = false;
  Key(CGameApp::kKeyScreenshot, true);
  EXPECT_TRUE(consumed);
  exposer.answer = true;
  gGiveName = false;
  Key(CGameApp::kKeyScreenshot, true);
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/shots/capture.tga"));
  EXPECT_TRUE(exposer.WithoutNotices().empty()) << "not a failure";
  EXPECT_EQ(gal::Stats().mHideSprites, 0);

  // Nobody to ask at all (a game driven through remote input alone): the proposed parameters.
  gGiveName = true;
  ASSERT_TRUE(qot::ExposeUnregister(NS("dialog"), &exposer));
  Key(CGameApp::kKeyScreenshot, true);
  EXPECT_TRUE(consumed);
  const std::string path = mTmp / "save/shots/capture.tga";
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<u8, void (*)(void*)> image(stbi_load(path.c_str(), &w, &h, &channels, 0), &stbi_image_free);
  ASSERT_NE(image, nullptr) << path;
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(channels, 3);
  qot::ExposeRegister(NS("dialog"), &exposer);
}

// An origin beyond the capture used to give a negative crop size and a huge buffer: it is refused
// before anything is allocated, and the failure is shown.
TEST_F(DevKeys, AnOriginOutsideTheCaptureIsRefusedBeforeAllocating) {
  AssertCapture reports;
  exposer.capture = TSize(320, 240);
  exposer.origin = TSize(400, 10);
  Key(CGameApp::kKeyScreenshot, true);
  EXPECT_TRUE(consumed);
  EXPECT_EQ(exposer.WithoutNotices(),
            std::vector<std::string>({"MsgBox Error found while taking screenshot. Check log for further details"}));
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/shots/capture.tga"));
  EXPECT_EQ(gal::Stats().mHideSprites, 0);
}

TEST(ScreenshotRegion, CropSizesFollowTheCaptureAndStayInsideTheImage) {
  struct Case {
    u16 capW, capH, x, y, cropW, cropH;
    bool ok;
    u32 width, height;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, true, 400, 320},             // the defaults of a zero capture
      {320, 240, 20, 10, 0, 0, true, 300, 230},        // to the capture's edges
      {320, 240, 20, 10, 50, 60, true, 50, 60},
      {320, 240, 300, 0, 100, 0, true, 20, 240},       // held to the image
      {0, 0, 600, 0, 0, 0, true, 40, 320},             // 400 from 600 on a 640-wide screen
      {320, 240, 320, 0, 0, 0, false, 0, 0},           // at the edge: nothing to capture
      {320, 240, 400, 10, 0, 0, false, 0, 0},          // beyond it: capture - origin would go negative
      {0, 0, 640, 0, 0, 0, false, 0, 0},
      {8192, 8192, 0, 0, 0, 0, true, 8192, 8192},      // a large legitimate capture
      {65535, 65535, 0, 0, 0, 0, false, 0, 0},         // more than the buffer bound
  };
  for (const Case& c : cases) {
    CGameApp::TScreenshotRegion region;
    EXPECT_EQ(CGameApp::GetScreenshotRegion(c.capW, c.capH, c.x, c.y, c.cropW, c.cropH, 640, 480, 4, region), c.ok)
        << c.capW << "x" << c.capH << " at " << c.x << "," << c.y;
    EXPECT_EQ(region.mWidth, c.width) << c.capW << " " << c.x;
    EXPECT_EQ(region.mHeight, c.height) << c.capH << " " << c.y;
    EXPECT_EQ(region.mBytes, c.width * c.height * 4);
  }
}

}  // namespace
