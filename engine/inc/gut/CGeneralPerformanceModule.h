#pragma once
// "GeneralPerformance": the developers' performance screen. While active it samples once a second the
// frame rate, the graphics counters, the mixer's statistics and the memory counters, keeps current
// values, five-second maxima and all-time maxima, and writes them over the game through the engine's
// debug drawer before every frame. Display modes: 0 the touch zones only, 1 a compact box of
// colour-coded figures, 2 frame rate, sound and render statistics, 3 resources and memory. A touch in
// the configured zone(s) cycles the mode. Created on demand, never at start-up.
#include "gal/Stats.h"
#include "gfx/api/DebugDrawer.h"
#include "gut/DebugCommands.h"
#include "gut/IGameModule.h"
#include "numeric/GVec.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "res/resLock.h"
#include "snd/snd.h"

namespace qoz {

class CGeneralPerformanceModule : public IGameModule {
 public:
  // The graphics figures shown, taken from the graphics layer's counters at every sample.
  struct TGraphicsFigures {
    u32 mPrimitives = 0;
    u32 mDrawCalls = 0;
    u32 mVertices = 0;
    u32 mBatchOutDrawCalls = 0;
    u32 mBatchedPrimitives = 0;
    u32 mBatchInDrawCalls = 0;
    u32 mGeometryCount = 0;
    u32 mGeometryBuffers = 0;
    u32 mTextureCount = 0;
    u32 mShaderCount = 0;
    u32 mProgramCount = 0;
    u32 mParamsCount = 0;
    u32 mGeometryBufferSize = 0;
    u32 mWastedGeometryBufferSize = 0;
    u32 mTextureSize = 0;
    u32 mParamsSize = 0;
    static constexpr u32 kCount = 16;
    u32* Fields() { return &mPrimitives; }
    const u32* Fields() const { return &mPrimitives; }
  };
  enum EMemory : u32 { kCpuUser, kCpuSystem, kGpuUsed, kTexture, kMesh, kTask, kMemoryCount };
  struct TCategory {
    qot::HashStringNS mName;
    u32 mUser = 0;
    u32 mSystem = 0;
  };
  struct TCategoryBytes {
    u32 mUser = 0;
    u32 mSystem = 0;
  };
  using TCategoryMap = dtl::map<qot::HashStringNS, TCategoryBytes>;
  struct TSoundStats {
    float mTime = 0.0f;
    u32 mFast = 0;
    u32 mMedium = 0;
    u32 mSlow = 0;
    u32 mMixed = 0;
    u32 mCulled = 0;
  };
  enum EInput { kButton, kMultiTouch };
  struct TZone {
    GVec2<float> mTopLeft;
    GVec2<float> mBottomRight;
  };
  struct TBudget {
    u32 mBudget;
    u32 mWarning;
  };

  CGeneralPerformanceModule();
  ~CGeneralPerformanceModule() override;

  qot::HashStringNS GetName() override;
  TTypeKey GetTypeId() override { return GetClassType(); }
  static TTypeKey GetClassType() { return dtl::TypeId<CGeneralPerformanceModule>::Id(); }
  int Init() override;
  void End() override;
  void Update(u32 elapsedMs) override;
  int OnTouch(const qot::input::TInputEvent& event) override;

  // The game's operations. Enable and Disable of the interface belong to the engine's registry, so
  // the screen's own are spelled EnableScreen and DisableScreen.
  static CGeneralPerformanceModule* GetOrCreate();
  static CGeneralPerformanceModule* Find();
  static void EnableScreen();
  static void DisableScreen();
  // False when there is no application to hold the screen.
  static bool SetMode(s32 mode);
  static void Destroy();

  // The configuration section "GeneralPerformance" (a missing one leaves everything as it was).
  void ReadConfig(const resLock& section);
  // A touch at (x, y) that begins: true when it was taken.
  bool Touch(float x, float y);
  // The drawing callback's work, to the given drawer.
  void Draw(u32 elapsedMs, const gfxDebugDrawer& drawer);

  // The count format of the statistics pages, at most 15 characters.
  static void FormatCount(u32 value, char (&out)[16]);
  // The colour of a compact figure against its budget and warning percentage.
  static GColor<float> BudgetColour(u32 value, u32 budget, u32 warning);
  // Merges a category list into a map of maxima.
  static void MergeCategories(const dtl::vector<TCategory>& list, TCategoryMap& map);

  s32 GetMode() const { return mMode; }
  void SetDisplayMode(s32 mode) { mMode = mode & 3; }
  float GetCurrentFps() const { return mCurrentFps; }
  float GetAverageFps() const { return mAverageFps; }
  float GetMinFps() const { return mMinFps; }
  float GetMaxFps() const { return mMaxFps; }
  const TGraphicsFigures& GetGraphics() const { return mGraphics; }
  const TGraphicsFigures& GetGraphicsMax() const { return mGraphicsMax; }
  const TGraphicsFigures& GetGraphicsMax5s() const { return mGraphicsMax5s; }
  u32 GetMemory(EMemory which) const { return mMemory[which]; }
  const dtl::vector<TCategory>& GetCategories() const { return mCategories; }
  const TSoundStats& GetSound() const { return mSound; }
  EInput GetInput() const { return mInput; }
  bool GetButtonsEnabled() const { return mButtonsEnabled; }
  bool GetButtonsShown() const { return mButtonsShown; }
  const TZone& GetZone(u32 i) const { return mZones[i & 1]; }
  u32 GetSampleCount() const { return mSamples; }
  // Counted frames (drawing callback) since creation.
  u32 GetTotalFrames() const { return mTotalFrames; }

 private:
  void Sample();
  void OnPreRender(u32 elapsedMs);
  void DrawCompact(const gfxDebugDrawer& drawer) const;
  void DrawFrameRate(const gfxDebugDrawer& drawer) const;
  void DrawResources(const gfxDebugDrawer& drawer) const;
  void Rows3(const gfxDebugDrawer& drawer, float x, float y, const char* format, const char* label, u32 current,
             u32 max5s, u32 max) const;

  u32 mWindowTime = 0;
  u32 mWindowFrames = 0;
  u32 mTotalTime = 0;
  u32 mTotalFrames = 0;
  float mCurrentFps = 0.0f;
  float mAverageFps = 0.0f;
  float mMinFps = 1000.0f;
  float mMaxFps = 0.0f;
  u32 mFiveSecondTimer = 0;
  u32 mMemory[kMemoryCount] = {};
  u32 mMemoryMax[kMemoryCount] = {};
  u32 mMemoryMax5s[kMemoryCount] = {};
  TGraphicsFigures mGraphics;
  TGraphicsFigures mGraphicsMax;
  TGraphicsFigures mGraphicsMax5s;
  dtl::vector<TCategory> mCategories;
  TCategoryMap mCategoryMax;
  TCategoryMap mCategoryMax5s;
  TSoundStats mSound;
  s32 mMode = 1;
  EInput mInput = kButton;
  bool mButtonsEnabled = false;
  bool mButtonsShown = true;
  TZone mZones[2] = {{GVec2<float>(460, 150), GVec2<float>(480, 170)}, {GVec2<float>(0, 300), GVec2<float>(20, 320)}};
  u32 mZoneTouches = 0;
  u32 mSamples = 0;
  bool mCallbackAdded = false;
};

// The console command "PerfStats": "PerfStats .Mode 0" to "PerfStats .Mode 3" show the screen in that
// mode (creating and enabling it), "PerfStats .Mode off" disables it. Registered while the object lives.
//
// Once exposed (`Expose`: the application does so when its configuration runs a debug server), the
// same object stands for the screen in the bindings: the debug menu strip's item
// "PerformanceScreen" holds it, and its properties are "Shown" (bool: the screen is active) and
// "Mode" (int, 0 to 3: the display mode, 1 before the screen was ever made). Setting "Mode" shows the
// screen in that mode, "Shown" false hides it; a mode outside 0 to 3 is refused and nothing changes.
// Each change is logged ("PerfStats: ...").
class CPerfStatsCommand : public gut::ICommandHandler {
 public:
  CPerfStatsCommand();
  ~CPerfStatsCommand() override;
  CPerfStatsCommand(const CPerfStatsCommand&) = delete;
  CPerfStatsCommand& operator=(const CPerfStatsCommand&) = delete;
  void ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) override;
  void GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) override;

  // Registers the bindings and adds the menu strip's item (once); the destructor takes both back.
  void Expose();
  static u32 GetBindingType();
  static bool GetProperties(u32 type, CPropTable& out, const void* object);
  static bool SetProperties(u32 type, CPropTable& in, void* object);

 private:
  bool mBound = false;
};

}  // namespace qoz
