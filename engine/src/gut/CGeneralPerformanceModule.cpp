#include "gut/CGeneralPerformanceModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gal/CProgram.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/TBindManager.h"
#include "qot/debug/Log.h"
#include "qot/debug/assert.h"
#include "qot/debug/dsk/CCtrlDesc.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "sal/device.h"

namespace qoz {

namespace {

using TColor = GColor<float>;

const qot::HashStringConst kModuleName("GeneralPerformance");
const qot::HashStringConst kButtonId("Button");
const qot::HashStringConst kMultiTouchId("MultiTouch");

const TColor kWhite(1, 1, 1, 1);
const TColor kZoneFill(1, 0, 0, 0.3f);
const TColor kHeaderFill(0.4f, 0.4f, 0.4f, 0.5f);
const TColor kBodyFill(0.1f, 0.1f, 0.1f, 0.5f);

constexpr u32 kWindowMs = 1000;
constexpr u32 kFiveSecondsMs = 5000;
constexpr u32 kLongStepMs = 500;

// Budgets and warning percentages of the compact figures: frame time (ms), triangles, texture
// bytes, draw calls, vertices, mesh bytes.
enum ECompact : u32 { kFpsFigure, kTrianglesFigure, kTexMemFigure, kDrawCallsFigure, kVerticesFigure, kMeshMemFigure };
const CGeneralPerformanceModule::TBudget kBudgets[6] = {
    {50, 66}, {80000, 75}, {50331648, 75}, {80, 75}, {120000, 75}, {12582912, 65}};

CGameModuleManager* Manager() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetModuleManager() : nullptr;
}

CEngine* Engine() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetEngine() : nullptr;
}

u32 Clamp32(u64 value) { return value > 0xffffffffull ? 0xffffffffu : u32(value); }

// The manager's index of the module when it holds one not removed; kNoModule otherwise.
u32 IndexIn(const CGameModuleManager& manager) {
  return manager.FindModuleByType(CGeneralPerformanceModule::GetClassType());
}

void Text(const gfxDebugDrawer& drawer, float x, float y, const char* text, const TColor& colour = kWhite) {
  drawer.DrawText2D(GVec2<float>(x, y), text, 0, colour, 1.0f);
}

void Box(const gfxDebugDrawer& drawer, float x0, float y0, float x1, float y1, const TColor& fill) {
  drawer.DrawRect2D(GVec2<float>(x0, y0), GVec2<float>(x1, y1), kWhite, fill);
}

// A zone's corners from the configuration: a pair of numbers, otherwise what it had.
void ReadPoint(const resLock& cell, GVec2<float>& point) {
  if (!cell.IsValid() || cell.GetSize() < 2) return;
  const resLock x = cell.Item(0u), y = cell.Item(1u);
  auto isNumber = [](const resLock& c) {
    const u32 type = c.GetType();
    return type == res::TYPE_UINT || type == res::TYPE_INT || type == res::TYPE_FLOAT;
  };
  if (!isNumber(x) || !isNumber(y)) return;
  const float fx = x.AsFloat(point.x), fy = y.AsFloat(point.y);
  if (!std::isfinite(fx) || !std::isfinite(fy)) return;
  point = GVec2<float>(fx, fy);
}

bool Inside(const CGeneralPerformanceModule::TZone& zone, float x, float y) {
  return x > zone.mTopLeft.x && x < zone.mBottomRight.x && y > zone.mTopLeft.y && y < zone.mBottomRight.y;
}

}  // namespace

CGeneralPerformanceModule::CGeneralPerformanceModule() = default;
CGeneralPerformanceModule::~CGeneralPerformanceModule() = default;

qot::HashStringNS CGeneralPerformanceModule::GetName() { return kModuleName.Get(); }

int CGeneralPerformanceModule::Init() {
  CGameApp* app = CGameApp::GetInstance();
  if (CEngine* engine = Engine()) {
    engine->AddPreRenderCallback(dtl::make_delegate(this, &CGeneralPerformanceModule::OnPreRender));
    mCallbackAdded = true;
  }
  if (app) ReadConfig(app->GetConfigRoot().DictFind("GeneralPerformance"));
  return 1;
}

void CGeneralPerformanceModule::End() {
  if (!mCallbackAdded) return;
  if (CEngine* engine = Engine())
    engine->RemovePreRenderCallback(dtl::make_delegate(this, &CGeneralPerformanceModule::OnPreRender));
  mCallbackAdded = false;
}

void CGeneralPerformanceModule::ReadConfig(const resLock& section) {
  if (!section.IsValid()) return;
  const qot::HashStringNS input = section.DictFind("InputType").AsId(kButtonId.Get());
  mButtonsEnabled = section.DictFind("EnableButtons").AsInt(1) == 1;
  mButtonsShown = section.DictFind("ShowButtons").AsInt(1) == 1;
  if (input == kButtonId.Get()) {
    mInput = kButton;
    mZones[0] = {GVec2<float>(460, 150), GVec2<float>(480, 170)};
    const resLock config = section.DictFind("ButtonConfig");
    ReadPoint(config.DictFind("topLeft"), mZones[0].mTopLeft);
    ReadPoint(config.DictFind("bottomRight"), mZones[0].mBottomRight);
  } else if (input == kMultiTouchId.Get()) {
    mInput = kMultiTouch;
    mZones[0] = {GVec2<float>(460, 0), GVec2<float>(480, 20)};
    mZones[1] = {GVec2<float>(0, 300), GVec2<float>(20, 320)};
    const resLock config = section.DictFind("MultiTouchConfig");
    ReadPoint(config.DictFind("topLeftButton1"), mZones[0].mTopLeft);
    ReadPoint(config.DictFind("bottomRightButton1"), mZones[0].mBottomRight);
    ReadPoint(config.DictFind("topLeftButton2"), mZones[1].mTopLeft);
    ReadPoint(config.DictFind("bottomRightButton2"), mZones[1].mBottomRight);
  }
}

void CGeneralPerformanceModule::Update(u32 dt) {
  // A stall (or a step of nothing) would distort every rate: it is left out.
  if (dt == 0 || dt >= kLongStepMs) return;
  mWindowTime += dt;
  mTotalTime += dt;
  mFiveSecondTimer += dt;
  if (mWindowTime < kWindowMs) return;
  Sample();
}

void CGeneralPerformanceModule::Sample() {
  ++mSamples;
  mZoneTouches = 0;
  const gal::TStats& stats = gal::Stats();
  TGraphicsFigures g;
  g.mPrimitives = stats.mFrame.mPrimitives;
  g.mDrawCalls = stats.mFrame.mDraws;
  g.mVertices = stats.mFrame.mVertices;
  g.mBatchOutDrawCalls = stats.mFrame.mBatchedDraws;
  g.mBatchedPrimitives = stats.mFrame.mBatchedPrimitives;
  g.mBatchInDrawCalls = stats.mFrame.mQueuedItems;
  g.mGeometryCount = stats.mLiveGeometries;
  g.mGeometryBuffers = stats.mLiveGeometryBuffers;
  g.mTextureCount = stats.mLiveTextures;
  g.mShaderCount = stats.mLiveShaders;
  g.mProgramCount = gal::CProgram::GetLiveCount();
  g.mParamsCount = stats.mLiveParams;
  // The graphics layer keeps no byte count of its geometry buffers: those two figures stay 0.
  g.mTextureSize = Clamp32(stats.mTextureBytes);
  g.mParamsSize = Clamp32(stats.mParamBytes);
  mGraphics = g;

  mCurrentFps = float(mWindowFrames) / (float(mWindowTime) * 0.001f);
  mWindowTime -= kWindowMs;
  mWindowFrames = 0;
  mAverageFps = float(mTotalFrames) / (float(mTotalTime) / 1000.0f);
  if (mCurrentFps > 5.0f) {
    mMinFps = std::min(mMinFps, mCurrentFps);
    mMaxFps = std::max(mMaxFps, mCurrentFps);
  }

  if (const qot::mem::TMemoryStats* memory = qot::mem::GetMemoryStats()) {
    mMemory[kCpuUser] = u32(std::max<s32>(memory->userBytesLive, 0));
    mMemory[kCpuSystem] = u32(std::max<s32>(memory->systemBytesLive, 0));
  }
  mMemory[kTexture] = g.mTextureSize;
  mMemory[kMesh] = g.mGeometryBufferSize;
  mMemory[kGpuUsed] = Clamp32(u64(g.mGeometryBufferSize) + g.mWastedGeometryBufferSize + g.mTextureSize + g.mParamsSize);
  sal::TMemoryStatus status{};
  sal::GetMemoryStatus(status);
  mMemory[kTask] = Clamp32(status.mResident);
  // Allocators that count no sizes would leave the CPU rows at 0 beside the first page's figure:
  // they read the process then, its resident size (the first page's) and its heap in use.
  if (!qot::mem::AreSizesTracked()) {
    mMemory[kCpuSystem] = mMemory[kTask];
    mMemory[kCpuUser] = Clamp32(sal::GetHeapBytesInUse());
  }

  mCategories.clear();
  const u32 libraries = qot::dbg::GetLibraryCount();
  for (u32 i = 0; i < libraries; ++i) {
    const qot::mem::TMemoryStats* category = qot::mem::GetCategoryMemoryStats(int(qot::dbg::GetLibraryCategory(i)));
    if (!category || category->userBytesLive <= 0 || category->systemBytesLive <= 0) continue;
    mCategories.push_back(TCategory{qot::HashStringNS(qot::dbg::GetLibraryName(i)), u32(category->userBytesLive),
                                    u32(category->systemBytesLive)});
  }
  std::make_heap(mCategories.begin(), mCategories.end(), [](const TCategory& a, const TCategory& b) { return a.mUser > b.mUser; });
  std::sort_heap(mCategories.begin(), mCategories.end(), [](const TCategory& a, const TCategory& b) { return a.mUser > b.mUser; });

  if (mFiveSecondTimer > kFiveSecondsMs) {
    mGraphicsMax5s = TGraphicsFigures();
    for (u32& m : mMemoryMax5s) m = 0;
    mCategoryMax5s.clear();
    mFiveSecondTimer = 0;
  }
  for (u32 i = 0; i < TGraphicsFigures::kCount; ++i) {
    mGraphicsMax.Fields()[i] = std::max(mGraphicsMax.Fields()[i], g.Fields()[i]);
    mGraphicsMax5s.Fields()[i] = std::max(mGraphicsMax5s.Fields()[i], g.Fields()[i]);
  }
  for (u32 i = 0; i < kMemoryCount; ++i) {
    mMemoryMax[i] = std::max(mMemoryMax[i], mMemory[i]);
    mMemoryMax5s[i] = std::max(mMemoryMax5s[i], mMemory[i]);
  }
  MergeCategories(mCategories, mCategoryMax);
  MergeCategories(mCategories, mCategoryMax5s);

  // The mixer counts whole, cut and single frames; those are the fast, medium and slow paths.
  snd::TDeviceStats sound;
  if (CEngine* engine = Engine()) {
    if (engine->GetSoundDevice().GetStats(sound)) {
      mSound.mTime = sound.renderTime;
      mSound.mFast = sound.wholeFrames;
      mSound.mMedium = sound.cutFrames;
      mSound.mSlow = sound.singleFrames;
      mSound.mMixed = sound.mixedStretches;
      mSound.mCulled = sound.silentStretches;
    }
  }
}

void CGeneralPerformanceModule::MergeCategories(const dtl::vector<TCategory>& list, TCategoryMap& map) {
  for (const TCategory& c : list) {
    auto it = map.find(c.mName);
    if (it == map.end()) {
      map.insert(c.mName, TCategoryBytes{c.mUser, c.mSystem});
      continue;
    }
    it->second.mUser = std::max(it->second.mUser, c.mUser);
    it->second.mSystem = std::max(it->second.mSystem, c.mSystem);
  }
}

int CGeneralPerformanceModule::OnTouch(const qot::input::TInputEvent& event) {
  if (event.mKind != qot::input::EInputEventKind_Touch) return 0;
  const auto& touch = static_cast<const qot::input::TInputEventTouch&>(event);
  if (touch.mPhase != qot::input::ETouchPhase_Began) return 0;
  return Touch(float(touch.mX), float(touch.mY)) ? 1 : 0;
}

bool CGeneralPerformanceModule::Touch(float x, float y) {
  if (!mButtonsEnabled) return false;
  if (mInput == kButton) {
    if (!Inside(mZones[0], x, y)) return false;
    mMode = (mMode + 1) % 4;
    return true;
  }
  if (!Inside(mZones[0], x, y) && !Inside(mZones[1], x, y)) return false;
  if (++mZoneTouches == 2) mMode = (mMode + 1) % 4;
  return true;
}

void CGeneralPerformanceModule::OnPreRender(u32 elapsedMs) {
  if (CEngine* engine = Engine()) Draw(elapsedMs, engine->GetDebugDrawer());
}

void CGeneralPerformanceModule::Draw(u32 dt, const gfxDebugDrawer& drawer) {
  if (dt >= 1 && dt < kLongStepMs) {
    ++mWindowFrames;
    ++mTotalFrames;
  }
  if (mButtonsEnabled && mButtonsShown) {
    // Touch positions are screen pixels here: the zones are drawn where they are compared.
    const u32 zones = mInput == kMultiTouch ? 2 : 1;
    for (u32 i = 0; i < zones; ++i)
      drawer.DrawRect2D(mZones[i].mTopLeft, mZones[i].mBottomRight, kWhite, kZoneFill);
  }
  switch (mMode) {
    case 1: DrawCompact(drawer); break;
    case 2: DrawFrameRate(drawer); break;
    case 3: DrawResources(drawer); break;
    default: break;
  }
}

void CGeneralPerformanceModule::FormatCount(u32 value, char (&out)[16]) {
  char text[40];
  const char* suffix = " ";
  if (value >= 1000000000u) {
    value /= 1000;
    suffix = "K";
  }
  if (value < 1000) std::snprintf(text, sizeof text, "%11d%s", int(value), suffix);
  else if (value < 1000000) std::snprintf(text, sizeof text, "%7d.%03d%s", int(value / 1000), int(value % 1000), suffix);
  else
    std::snprintf(text, sizeof text, "%3d.%03d.%03d%s", int(value / 1000000), int(value / 1000 % 1000), int(value % 1000),
                  suffix);
  // At most 15 characters: the counts stay below 4.295.000K, so nothing is ever cut here.
  const size_t length = std::min(std::strlen(text), sizeof out - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

GColor<float> CGeneralPerformanceModule::BudgetColour(u32 value, u32 budget, u32 warning) {
  if (value >= budget) return TColor(1, 0, 0, 1);
  const float p = float(value) / float(budget) * 100.0f;
  if (u32(p) < warning) return kWhite;
  const float t = (p - float(warning)) / float(100 - warning) * 100.0f;
  if (s32(t) < 50) return TColor(1, 1, 1 - t / 50.0f, 1);
  return TColor(1, 1 - (t - 50.0f) / 50.0f, 0, 1);
}

void CGeneralPerformanceModule::DrawCompact(const gfxDebugDrawer& drawer) const {
  char text[64];
  const u32 frameMs = mCurrentFps > 0.0f ? u32(1000.0f / mCurrentFps) : 0;
  auto colour = [](u32 value, ECompact figure) {
    return BudgetColour(value, kBudgets[figure].mBudget, kBudgets[figure].mWarning);
  };
  std::snprintf(text, sizeof text, "FPS:          %5.1f", double(mCurrentFps));
  Text(drawer, 12, 12, text, colour(frameMs, kFpsFigure));
  std::snprintf(text, sizeof text, "Triangles:  %7d", int(mGraphics.mPrimitives));
  Text(drawer, 12, 24, text, colour(mGraphics.mPrimitives, kTrianglesFigure));
  std::snprintf(text, sizeof text, "Tex Mem (MB):%6.1f", double(mMemory[kTexture]) / 1048576.0);
  Text(drawer, 12, 36, text, colour(mMemory[kTexture], kTexMemFigure));
  std::snprintf(text, sizeof text, "Mem Virt(MB):%6.1f", double(mMemory[kTask]) / 1048576.0);
  Text(drawer, 12, 48, text);
  std::snprintf(text, sizeof text, "Draw Calls:     %4d", int(mGraphics.mDrawCalls));
  Text(drawer, 224, 12, text, colour(mGraphics.mDrawCalls, kDrawCallsFigure));
  std::snprintf(text, sizeof text, "Vertices:   %8d", int(mGraphics.mVertices));
  Text(drawer, 224, 24, text, colour(mGraphics.mVertices, kVerticesFigure));
  std::snprintf(text, sizeof text, "Mesh Mem (MB):%6.1f", double(mMemory[kMesh]) / 1048576.0);
  Text(drawer, 224, 36, text, colour(mMemory[kMesh], kMeshMemFigure));
  Box(drawer, 8, 8, 432, 68, kBodyFill);
}

void CGeneralPerformanceModule::Rows3(const gfxDebugDrawer& drawer, float x, float y, const char* format,
                                      const char* label, u32 current, u32 max5s, u32 max) const {
  char a[16], b[16], c[16], text[128];
  FormatCount(current, a);
  FormatCount(max5s, b);
  FormatCount(max, c);
  std::snprintf(text, sizeof text, format, label, a, b, c);
  Text(drawer, x, y, text);
}

void CGeneralPerformanceModule::DrawFrameRate(const gfxDebugDrawer& drawer) const {
  char text[160];
  Box(drawer, 8, 14, 780, 36, kHeaderFill);
  Box(drawer, 8, 36, 780, 60, kBodyFill);
  Text(drawer, 22, 16, "Framerate                Current       Average           Min           Max");
  std::snprintf(text, sizeof text, "FPS (ms)           :  %3.1f (%3.1f)   %3.1f (%3.1f)   %3.1f (%3.1f)   %3.1f (%3.1f)",
                double(mCurrentFps), 1000.0 / double(mCurrentFps), double(mAverageFps), 1000.0 / double(mAverageFps),
                double(mMinFps), 1000.0 / double(mMinFps), double(mMaxFps), 1000.0 / double(mMaxFps));
  Text(drawer, 12, 40, text);

  Box(drawer, 8, 86, 350, 108, kHeaderFill);
  Box(drawer, 8, 108, 350, 228, kBodyFill);
  Text(drawer, 22, 88, "Sound                    Current");
  const u32 samples = std::max<u32>(mSound.mFast + mSound.mMedium + mSound.mSlow, 1u) < 2
                          ? 1u
                          : mSound.mFast + mSound.mMedium + mSound.mSlow;
  const u32 mixed = mSound.mMixed + mSound.mCulled < 2 ? 1u : mSound.mMixed + mSound.mCulled;
  std::snprintf(text, sizeof text, "Time (ms)          :     %8.4f", double(mSound.mTime));
  Text(drawer, 12, 112, text);
  std::snprintf(text, sizeof text, "Average samples    :     %8d", int(samples));
  Text(drawer, 12, 128, text);
  std::snprintf(text, sizeof text, "Fast path          :    %8.1f%%", double(mSound.mFast) * 100.0 / samples);
  Text(drawer, 12, 144, text);
  std::snprintf(text, sizeof text, "Medium path        :    %8.1f%%", double(mSound.mMedium) * 100.0 / samples);
  Text(drawer, 12, 160, text);
  std::snprintf(text, sizeof text, "Slow path          :    %8.1f%%", double(mSound.mSlow) * 100.0 / samples);
  Text(drawer, 12, 176, text);
  std::snprintf(text, sizeof text, "Mixed sounds       :    %8.1f%%", double(mSound.mMixed) * 100.0 / mixed);
  Text(drawer, 12, 192, text);
  std::snprintf(text, sizeof text, "Culled sounds      :    %8.1f%%", double(mSound.mCulled) * 100.0 / mixed);
  Text(drawer, 12, 208, text);

  Box(drawer, 8, 254, 634, 278, kHeaderFill);
  Box(drawer, 8, 278, 634, 332, kBodyFill);
  Box(drawer, 8, 332, 634, 388, kBodyFill);
  Text(drawer, 22, 256, "Render stats             Current        Max_5s           Max");
  struct TRow {
    float y;
    const char* label;
    u32 TGraphicsFigures::*field;
  };
  static const TRow kRows[] = {
      {280, "Vertices           ", &TGraphicsFigures::mVertices},
      {296, "Primitives         ", &TGraphicsFigures::mPrimitives},
      {312, "Draw calls         ", &TGraphicsFigures::mDrawCalls},
      {336, "Batched primitives ", &TGraphicsFigures::mBatchedPrimitives},
      {352, "Batch In  Drawcalls", &TGraphicsFigures::mBatchInDrawCalls},
      {368, "Batch Out Drawcalls", &TGraphicsFigures::mBatchOutDrawCalls},
  };
  for (const TRow& row : kRows)
    Rows3(drawer, 12, row.y, "%s:  %s  %s  %s", row.label, mGraphics.*row.field, mGraphicsMax5s.*row.field,
          mGraphicsMax.*row.field);
}

void CGeneralPerformanceModule::DrawResources(const gfxDebugDrawer& drawer) const {
  Box(drawer, 8, 30, 666, 54, kHeaderFill);
  Box(drawer, 8, 54, 666, 156, kBodyFill);
  Box(drawer, 8, 156, 666, 228, kBodyFill);
  Text(drawer, 22, 32, "Resources Stats             Current        Max_5s           Max");
  struct TRow {
    const char* label;
    u32 TGraphicsFigures::*field;
  };
  static const TRow kRows[] = {
      {"Geometry count       ", &TGraphicsFigures::mGeometryCount},
      {"Geometry buffers     ", &TGraphicsFigures::mGeometryBuffers},
      {"Texture count        ", &TGraphicsFigures::mTextureCount},
      {"Shader count         ", &TGraphicsFigures::mShaderCount},
      {"Program count        ", &TGraphicsFigures::mProgramCount},
      {"Params count         ", &TGraphicsFigures::mParamsCount},
      {"Geometry buffer size ", &TGraphicsFigures::mGeometryBufferSize},
      {"Wasted Geom buff size", &TGraphicsFigures::mWastedGeometryBufferSize},
      {"Texture size         ", &TGraphicsFigures::mTextureSize},
      {"Params size          ", &TGraphicsFigures::mParamsSize},
  };
  for (u32 i = 0; i < 10; ++i) {
    const float y = i < 6 ? 56.0f + 16.0f * float(i) : 160.0f + 16.0f * float(i - 6);
    Rows3(drawer, 12, y, "%s:   %s  %s  %s", kRows[i].label, mGraphics.*kRows[i].field, mGraphicsMax5s.*kRows[i].field,
          mGraphicsMax.*kRows[i].field);
  }

  Box(drawer, 8, 254, 666, 278, kHeaderFill);
  Box(drawer, 8, 278, 666, 299.25f, kBodyFill);
  Box(drawer, 8, 299.25f, 666, 341.75f, kBodyFill);
  Text(drawer, 22, 256, "Memory Stats                Current        Max_5s           Max");
  Rows3(drawer, 12, 280, "%s:   %s  %s  %s", "GPU used memory      ", mMemory[kGpuUsed], mMemoryMax5s[kGpuUsed],
        mMemoryMax[kGpuUsed]);
  Rows3(drawer, 12, 304, "%s:   %s  %s  %s", "CPU system memory    ", mMemory[kCpuSystem], mMemoryMax5s[kCpuSystem],
        mMemoryMax[kCpuSystem]);
  Rows3(drawer, 12, 320, "%s:   %s  %s  %s", "CPU user memory      ", mMemory[kCpuUser], mMemoryMax5s[kCpuUser],
        mMemoryMax[kCpuUser]);
  if (mCategories.empty()) return;
  Box(drawer, 8, 341.75f, 666, 426.75f, kBodyFill);
  const u32 rows = std::min<u32>(mCategories.size(), 5);
  for (u32 i = 0; i < rows; ++i) {
    const TCategory& c = mCategories[i];
    char name[32];
    std::snprintf(name, sizeof name, "%s   (user mem)", c.mName.GetText());
    auto five = mCategoryMax5s.find(c.mName);
    auto all = mCategoryMax.find(c.mName);
    Rows3(drawer, 12, 344.0f + 16.0f * float(i), "%-20s :   %s  %s  %s", name, c.mUser,
          five != mCategoryMax5s.end() ? five->second.mUser : 0, all != mCategoryMax.end() ? all->second.mUser : 0);
  }
}

CGeneralPerformanceModule* CGeneralPerformanceModule::Find() {
  CGameModuleManager* manager = Manager();
  if (!manager) return nullptr;
  return static_cast<CGeneralPerformanceModule*>(manager->GetModule(IndexIn(*manager)));
}

CGeneralPerformanceModule* CGeneralPerformanceModule::GetOrCreate() {
  if (CGeneralPerformanceModule* module = Find()) return module;
  CGameModuleManager* manager = Manager();
  if (!manager) return nullptr;
  CGeneralPerformanceModule* module = cfg::CreateObject<CGeneralPerformanceModule>(0);
  if (!module) return nullptr;
  if (manager->AddModule(module) == CGameModuleManager::kNoModule) return nullptr;
  return module;
}

void CGeneralPerformanceModule::EnableScreen() {
  CGameModuleManager* manager = Manager();
  if (!manager) return;
  const u32 index = IndexIn(*manager);
  if (index != CGameModuleManager::kNoModule && manager->GetDesc(index).mState != CGameModuleManager::kActive) manager->EnableModule(index);
}

void CGeneralPerformanceModule::DisableScreen() {
  CGameModuleManager* manager = Manager();
  if (!manager) return;
  const u32 index = IndexIn(*manager);
  if (index != CGameModuleManager::kNoModule && manager->GetDesc(index).mState == CGameModuleManager::kActive) manager->DisableModule(index);
}

bool CGeneralPerformanceModule::SetMode(s32 mode) {
  CGeneralPerformanceModule* module = GetOrCreate();
  if (!module) return false;
  EnableScreen();
  module->SetDisplayMode(mode);
  return true;
}

void CGeneralPerformanceModule::Destroy() {
  CGameModuleManager* manager = Manager();
  if (!manager) return;
  const u32 index = IndexIn(*manager);
  if (index == CGameModuleManager::kNoModule) return;
  // The manager frees it, after the input pass when one runs: the screen's own touch may be asking.
  manager->DestroyModule(index);
}

namespace {
const qot::HashStringConst kPerfStats("PerfStats");
const qot::HashStringConst kOff("off");
constexpr const char* kScreenItem = "PerformanceScreen";

qot::TBindingMethods ScreenMethods() {
  qot::TBindingMethods m;
  m.mGetProperties = qot::TBindGetHandler(&CPerfStatsCommand::GetProperties);
  m.mSetProperties = qot::TBindSetHandler(&CPerfStatsCommand::SetProperties);
  return m;
}

bool IsScreenShown() {
  CGameModuleManager* manager = Manager();
  const u32 index = manager ? IndexIn(*manager) : CGameModuleManager::kNoModule;
  return index != CGameModuleManager::kNoModule && manager->GetDesc(index).mState == CGameModuleManager::kActive;
}

}  // namespace

CPerfStatsCommand::CPerfStatsCommand() { gut::RegisterCommand(kPerfStats.Get(), this); }

void CPerfStatsCommand::Expose() {
  if (mBound) return;
  mBound = qot::RegisterBindings(GetBindingType(), ScreenMethods());
  if (!mBound) return;
  qot::dbg::dsk::CMenuStripDesc strip = qot::GetExposeRootTable();
  strip.RemoveStripSubItem(qot::HashStringNS(kScreenItem));
  qot::dbg::dsk::CStripItemDesc item(qot::HashStringNS(kScreenItem), qotBindedObj(GetBindingType(), nullptr, this, this),
                                     nullptr, nullptr);
  item.GetAttach().SetTitle(qot::HashStringNS("Performance screen"));
  strip.AddStripSubItem(item);
  strip.Refresh(1);
}

CPerfStatsCommand::~CPerfStatsCommand() {
  gut::UnregisterCommand(this);
  if (!mBound) return;
  qot::ExposeObjectDestroyed(qotBindedObj(GetBindingType(), nullptr, this, this));
  qot::dbg::dsk::CMenuStripDesc strip = qot::GetExposeRootTable();
  strip.RemoveStripSubItem(qot::HashStringNS(kScreenItem));
  strip.Refresh(1);
  qot::UnregisterBindings(GetBindingType(), ScreenMethods());
}

u32 CPerfStatsCommand::GetBindingType() { return dtl::TypeId<CPerfStatsCommand>::Id(); }

bool CPerfStatsCommand::GetProperties(u32 type, CPropTable& out, const void* object) {
  if (type != GetBindingType() || !object) return true;
  const CGeneralPerformanceModule* module = CGeneralPerformanceModule::Find();
  out.Add<bool>(qot::HashStringNS("Shown"), IsScreenShown());
  out.Add<int>(qot::HashStringNS("Mode"), module ? int(module->GetMode()) : 1);
  return true;
}

bool CPerfStatsCommand::SetProperties(u32 type, CPropTable& in, void* object) {
  if (type != GetBindingType() || !object || !in.HasBody()) return true;
  bool ok = true;
  if (const int* mode = in.FindValue<int>(qot::HashStringNS("Mode"))) {
    if (*mode < 0 || *mode > 3) {
      qot::dbg::Log(qot::dbg::kLogWarning, qot::dbg::kLogLibraryGut,
                    "PerfStats: mode %d refused (the modes are 0 to 3)", *mode);
      ok = false;
    } else if (CGeneralPerformanceModule::SetMode(*mode)) {
      qot::dbg::Log(qot::dbg::kLogApplication, qot::dbg::kLogLibraryGut, "PerfStats: the screen shows mode %d", *mode);
    } else {
      ok = false;
    }
  }
  if (const bool* shown = in.FindValue<bool>(qot::HashStringNS("Shown"))) {
    if (!*shown && IsScreenShown()) {
      CGeneralPerformanceModule::DisableScreen();
      qot::dbg::Log(qot::dbg::kLogApplication, qot::dbg::kLogLibraryGut, "PerfStats: the screen is hidden");
    } else if (*shown && !IsScreenShown()) {
      const CGeneralPerformanceModule* module = CGeneralPerformanceModule::Find();
      const s32 mode = module ? module->GetMode() : 1;
      ok = CGeneralPerformanceModule::SetMode(mode) && ok;
      qot::dbg::Log(qot::dbg::kLogApplication, qot::dbg::kLogLibraryGut, "PerfStats: the screen shows mode %d", int(mode));
    }
  }
  return ok;
}

void CPerfStatsCommand::ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) {
  if (name != kPerfStats.Get()) return;
  // The console reads the line's rest as dictionary pairs: the mode comes as ".Mode 2" or ".Mode off".
  const resLock word = arguments.DictFind("Mode");
  const u32 type = word.GetType();
  if (type == res::TYPE_UINT || type == res::TYPE_INT) {
    const s32 mode = word.GetInt();
    if (mode >= 0 && mode <= 3) {
      if (CGeneralPerformanceModule::SetMode(mode)) writer.WriteLine("PerfStats: mode %d", int(mode));
      else writer.WriteError("PerfStats: no application to show the screen in");
      return;
    }
  } else if (word.IsValid() && word.AsId(qot::HashStringNS()) == kOff.Get()) {
    CGeneralPerformanceModule::DisableScreen();
    writer.WriteLine("PerfStats: off");
    return;
  }
  writer.WriteError("PerfStats: expected .Mode 0 to 3 or .Mode off");
  GetCommandHelp(name, writer);
}

void CPerfStatsCommand::GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) {
  if (name != kPerfStats.Get()) return;
  writer.WriteLine("PerfStats .Mode <0-3>: shows the performance screen in that mode (1 compact, 2 frame rate, "
                   "sound and render, 3 resources and memory, 0 the touch zones only); PerfStats .Mode off: hides it");
}

}  // namespace qoz
