#pragma once
// The graphics module's root: a process-wide object that owns the resource manager, the world and
// the 2D layer manager, the render presets and the renderers by name, beside three global hint
// records that the renderer, the game and the editor read and write directly.
#include "gfx/api/CRenderPreset.h"
#include "gfx/api/CullingSettings.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/sorted_vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class gfxWorld;
class gfxGui;
class gfxManager;
}  // namespace qoz

namespace qoz::res {
class CResManager;
}
namespace qoz::gal {
class CRenderAPI;
class CRenderManager;
}

namespace qoz::gfx {

class CManager;
class CWorld;
class CGui;
class CRenderer;

class CAPI {
 public:
  using TNameLess = dtl::less<qot::HashStringNS>;
  using TPresets = dtl::sorted_vector<qot::HashStringNS, CRenderPreset>;
  using TRenderers = dtl::sorted_vector<qot::HashStringNS, dtl::CRefPtr<CRenderer>>;

  static bool Create(gal::CRenderAPI* render, res::CResManager* resources);
  static void Destroy();
  static CAPI* Get();
  // The render manager of the device the root was made with; null without a root or a device.
  static gal::CRenderManager* GetRenderManager();
  static bool IsAvailable() { return Get() != nullptr; }

  static gfxWorld GetWorld();
  static gfxGui GetGui();
  static gfxManager GetManager();

  static void AddPreset(const qot::HashStringNS& name, const CRenderPreset& preset);
  static bool HasPreset(const qot::HashStringNS& name);
  static TPresetHandle GetPreset(const qot::HashStringNS& name);
  static qot::HashStringNS GetCurrentPresetName();
  static void SetCurrentPresetName(const qot::HashStringNS& name);
  static void AddRenderer(const qot::HashStringNS& name, const dtl::CRefPtr<CRenderer>& renderer);
  static dtl::CRefPtr<CRenderer> GetRenderer(const qot::HashStringNS& name);
  // The record the render hints share; null before Create and after Destroy.
  static TCullingSettings* GetCullingSettings();

  gal::CRenderAPI* GetRenderAPI() const { return mRender; }
  res::CResManager* GetResManager() const { return mResources; }
  CManager* GetManagerPtr() const { return mManager.get(); }
  CWorld* GetWorldPtr() const { return mWorld.get(); }
  CGui* GetGuiPtr() const { return mGui.get(); }
  TPresets& GetPresets() { return mPresets; }
  u32 GetRendererCount() const { return mRenderers.size(); }

  CAPI(gal::CRenderAPI* render, res::CResManager* resources);
  ~CAPI();
  CAPI(const CAPI&) = delete;
  CAPI& operator=(const CAPI&) = delete;

 private:
  gal::CRenderAPI* mRender;
  dtl::CRefPtr<CManager> mManager;
  dtl::CRefPtr<CWorld> mWorld;
  dtl::CRefPtr<CGui> mGui;
  qot::HashStringNS mCurrentPreset;
  TPresets mPresets;
  TRenderers mRenderers;
  res::CResManager* mResources;
};

}  // namespace qoz::gfx

namespace qoz {

// The culling settings as the game sets them.
struct gfxRenderHints : gfx::TCullingSettings {
  static gfxRenderHints* Get();
  static gfxRenderHints* GetRenderHints() { return Get(); }
};

struct gfxDebugHints {
  u8 mSwitch1;
  u8 mSwitch2;
  u8 mSwitch3;
  qot::HashStringNS mNameFilter1;
  qot::HashStringNS mNameFilter2;
  GColor<float> mColor1;
  GColor<float> mColor2;
  GColor<float> mColor3;
  GColor<float> mColor4;

  static gfxDebugHints* Get();
};

struct gfxToolsHints {
  u8 mEditorMode;
  u8 mSwitch2;
  u32 mSize1;
  u32 mSize2;

  static gfxToolsHints* Get();
};

}  // namespace qoz
