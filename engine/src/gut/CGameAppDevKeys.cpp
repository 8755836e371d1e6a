// The application's developer keys and the screenshot they take.
#include "gal/CRenderAPI.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
#include "gfx/api/CAPI.h"
#include "gut/CGameApp.h"
#include "gut/DevTools.h"
#include "numeric/GVec.h"
#include "numeric/GVecText.h"
#include "qot/bindings/CExpose.h"
#include "qot/debug/assert.h"
#include "qot/io/AskSaveFileName.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/TEnumerated.h"
#include "qot/sched/CScheduler.h"
#include "qot/screenshot.h"
#include "qot/tick/Screen.h"

namespace qoz {
namespace {

using NS = qot::HashStringNS;
using TSize = GVec2<u16>;

constexpr u32 kStepLongMs = 33;
constexpr u32 kStepShortMs = 17;
constexpr u32 kDefaultCropWidth = 400;
constexpr u32 kDefaultCropHeight = 320;
constexpr u32 kFormatRGB = 0;  // the dialog's first choice, "R8G8B8"

void ToggleModule(CGameModuleManager* modules, TTypeKey type) {
  if (!modules) return;
  const u32 index = modules->FindModuleByType(type);
  if (index == CGameModuleManager::kNoModule) return;
  const s32 state = modules->GetDesc(index).mState;
  if (state == CGameModuleManager::kInactive) modules->EnableModule(index);
  else if (state == CGameModuleManager::kActive) modules->DisableModule(index);
}

gal::CRenderTarget* MainTarget() {
  gfx::CAPI* api = gfx::CAPI::Get();
  gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
  return render ? render->GetMainTarget() : nullptr;
}

void ReportScreenshotFailure() {
  qot::ExposeMessageBox(NS("Error found while taking screenshot. Check log for further details"), NS("Take screenshot"),
                        0, 0);
}

template <class T>
T Answer(const CPropTable& table, const char* name, const T& fallback) {
  T value = fallback;
  table.GetValue<T>(NS(name), value);
  return value;
}

}  // namespace

int CGameApp::OnDevKey(const qot::input::TInputEvent& event) {
  if (event.mKind != qot::input::EInputEventKind_Button) return 0;
  const qot::input::TInputEventButton& key = static_cast<const qot::input::TInputEventButton&>(event);
  if (!(key.mModifiers & 1)) return 0;
  const bool pressed = key.mAction == qot::input::EButtonAction_Pressed;
  const bool released = key.mAction == qot::input::EButtonAction_Released;
  switch (key.mKey) {
    case kKeyGfxDebug:
      // The toggle happens on release and the key travels on to the engine's keys and the modules.
      if (released) ToggleModule(mModuleManager, CGfxDebugMode::GetClassType());
      return 0;
    case kKeyPhyDebug:
      if (released) ToggleModule(mModuleManager, CPhyDebugMode::GetClassType());
      return 0;
    case kKeyPause:
      if (!pressed) return 0;
      qot::time::PauseScheduler(!qot::time::IsSchedulerPaused());
      return 1;
    case kKeyScreenshot:
      if (!pressed) return 0;
      TakeScreenshot();
      return 1;
    case kKeyStepLong:
    case kKeyStepShort:
      if (!pressed || !qot::time::IsSchedulerPaused()) return 0;
      qot::time::StepScheduler(key.mKey == kKeyStepLong ? kStepLongMs : kStepShortMs);
      return 1;
    default:
      return 0;
  }
}

bool CGameApp::GetScreenshotRegion(u16 captureWidth, u16 captureHeight, u16 x, u16 y, u16 cropWidth, u16 cropHeight,
                                   s32 screenWidth, s32 screenHeight, u32 bytesPerPixel, TScreenshotRegion& out) {
  out = TScreenshotRegion();
  // The image the engine renders: the capture's size, the screen's where a side is 0.
  const s64 imageWidth = captureWidth ? captureWidth : screenWidth;
  const s64 imageHeight = captureHeight ? captureHeight : screenHeight;
  // An origin at or past the edge leaves nothing to capture, and "capture - origin" would go
  // negative and ask for a huge buffer.
  if (x >= imageWidth || y >= imageHeight) return false;
  s64 width = cropWidth ? cropWidth : (captureWidth ? s64(captureWidth) - x : kDefaultCropWidth);
  s64 height = cropHeight ? cropHeight : (captureHeight ? s64(captureHeight) - y : kDefaultCropHeight);
  // The engine reads no further than the image: a larger buffer would hold rows of another stride.
  if (width > imageWidth - x) width = imageWidth - x;
  if (height > imageHeight - y) height = imageHeight - y;
  const u64 bytes = u64(width) * u64(height) * bytesPerPixel;
  if (width <= 0 || height <= 0 || bytes > kMaxScreenshotBytes) return false;
  out.mWidth = u32(width);
  out.mHeight = u32(height);
  out.mBytes = u32(bytes);
  return true;
}

void CGameApp::TakeScreenshot() {
  gal::CRenderTarget* target = MainTarget();
  if (!target || !mEngine) return;
  gal::TViewport viewport;
  target->GetViewport(viewport);
  gal::TStats& stats = gal::Stats();

  CPropTable request;
  request.Add<TSize>(NS("Capture Resolution"), TSize(u16(viewport.width), u16(viewport.height)));
  request.Add<TSize>(NS("Crop Region Origin"), TSize(0, 0));
  request.Add<TSize>(NS("Crop Region Size"), TSize(0, 0));
  request.Add<bool>(NS("Hide Sprites"), stats.mHideSprites != 0);
  request.Add<bool>(NS("Hide DebugDraw"), stats.mHideDebugDraw != 0);
  qot::TEnumerated format;
  format.mValue = kFormatRGB;
  format.mItems.push_back(qot::TEnumerated::TItem(0, NS("R8G8B8")));
  format.mItems.push_back(qot::TEnumerated::TItem(1, NS("R8G8B8A8")));
  request.Add<qot::TEnumerated>(NS("Texture format"), format);
  // With no exposer registered there is nobody to ask: the proposed parameters stand, so that the
  // key takes its picture in a run without tools attached. An exposer that declines cancels.
  if (!qot::ExposeInputDialog(request, NS("Screenshot params")) && qot::ExposeGetExposerCount() != 0) return;

  TSize capture = Answer<TSize>(request, "Capture Resolution", TSize(0, 0));
  const TSize origin = Answer<TSize>(request, "Crop Region Origin", TSize(0, 0));
  const TSize crop = Answer<TSize>(request, "Crop Region Size", TSize(0, 0));
  const bool rgb = Answer<qot::TEnumerated>(request, "Texture format", format).mValue == kFormatRGB;
  const u32 pixelBytes = rgb ? 3 : 4;
  TScreenshotRegion region;
  if (!GetScreenshotRegion(capture.x, capture.y, origin.x, origin.y, crop.x, crop.y, qot::GetScreenWidth(),
                           qot::GetScreenHeight(), pixelBytes, region)) {
    QOZ_ASSERT_MSG(false, "screenshot: the crop region (%u, %u) lies outside the %u x %u capture or is too large",
                   u32(origin.x), u32(origin.y), u32(capture.x), u32(capture.y));
    ReportScreenshotFailure();
    return;
  }

  const u8 hideSprites = stats.mHideSprites;
  const u8 hideDebugDraw = stats.mHideDebugDraw;
  stats.mHideSprites = Answer<bool>(request, "Hide Sprites", hideSprites != 0) ? 1 : 0;
  stats.mHideDebugDraw = Answer<bool>(request, "Hide DebugDraw", hideDebugDraw != 0) ? 1 : 0;
  void* buffer = qot::mem::Alloc(region.mBytes, 0, nullptr);
  bool ok = buffer && mEngine->RenderToBuffer(buffer, region.mBytes, capture.x, capture.y, origin.x, origin.y,
                                               u16(region.mWidth), u16(region.mHeight),
                                               rgb ? CEngine::kFormatRGB : 2);
  if (ok) {
    qot::io::CFileId file("save/screenshot.tga");
    if (qot::io::AskSaveFileName(file, "TGA", "save")) {
      file.SetExtension(qot::io::CFileId::TString("tga"));
      // The engine's rows come bottom first, as a TGA file keeps them.
      ok = qot::SaveTGA(file.GetFullPath(), s32(region.mWidth), s32(region.mHeight), buffer, 0,
                        rgb ? qot::ETgaFormat_RGB : qot::ETgaFormat_RGBA);
    }
  }
  if (!ok) ReportScreenshotFailure();
  stats.mHideSprites = hideSprites;
  stats.mHideDebugDraw = hideDebugDraw;
  qot::mem::Free(buffer, nullptr);
}

}  // namespace qoz
