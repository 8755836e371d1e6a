#pragma once
// The 2D layer manager: an ordered list of named layers, each holding 2D objects. The list order is
// the draw order: the first layer is drawn first, the last one on top.
//
// A layer knows its manager without holding it; the manager forgets its layers' link to it when it
// lets them go (removed, or the manager destroyed), so a layer handle kept longer answers 0.
#include "gfx/api/CFilter.h"
#include "gfx/api/CScnCam.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::gal {
class CRenderTarget;
}

namespace qoz::gfx {

class CAPI;
class CGui;
class CGuiLayer;

// A 2D object of a layer. It belongs to at most one layer at a time: the layer holds it counted,
// the object knows the layer without holding it, and every way out of a layer clears that link, so
// an object never points at a layer that no longer holds it.
class CGuiObj : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CGuiObj>;

  explicit CGuiObj(const qot::HashStringNS& name) : mName(name) {}
  ~CGuiObj() override = default;

  // Draws the object into the target (null when the device has none); true on success.
  virtual bool Render(gal::CRenderTarget* target) = 0;
  const qot::HashStringNS& GetName() const { return mName; }
  CGuiLayer* GetLayer() const { return mLayer; }

  CGuiLayer* mLayer = nullptr;
  qot::HashStringNS mName;
  u8 mVisible = 1;
};

class CGuiLayer : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CGuiLayer>;

  // The offscreen targets of a filtered layer: colour R8G8B8A8, depth Z16 or Z32.
  static constexpr u32 kColorFormat = 2;
  static constexpr u32 kDepthFormatZ16 = 6;
  static constexpr u32 kDepthFormatZ32 = 7;

  CGuiLayer() = default;
  ~CGuiLayer() override;

  // Sets the manager and the name and lets go of both cameras (the objects stay); false without a
  // manager.
  bool Init(CGui* manager, const qot::HashStringNS& name);
  // Draws the visible objects in order into the current target, through the filter when there is
  // one: true when every drawn object succeeded. A failing object does not stop the ones after it;
  // an object taken out during the pass is not drawn after that.
  bool Render();

  // Moves the object into this layer: out of the layer that held it, then appended. True only when
  // the object had no layer; an object already here stays where it is (held once).
  bool AddObject(CGuiObj* object);
  // True when the object was in this layer; it then has no layer.
  bool RemoveObject(CGuiObj* object);
  // Every object leaves the layer.
  void RemoveAllObjects();
  // Both cameras go and every object leaves the layer.
  void Clear();
  u32 GetObjectCount() const { return mObjects.size(); }
  CGuiObj* GetObject(u32 index) const { return index < mObjects.size() ? mObjects[index].get() : nullptr; }

  const qot::HashStringNS& GetName() const { return mName; }
  // Null once the manager let the layer go.
  CGui* GetManager() const { return mGui; }
  // The camera the layer's objects draw the scene with (a scene object, the debug drawing); both
  // cameras are set together, null clears them.
  void SetCamera(CScnCam* camera);
  CScnCam* GetCamera() const { return mCamera.get(); }
  CScnCam* GetProjCamera() const { return mProjCamera.get(); }
  // Kept only when the device has a depth format to render the layer offscreen with; otherwise the
  // layer stays as it was. A null filter (on such a device) takes the filter away.
  void SetFilter(const dtl::CRefPtr<CFilter>& filter);
  CFilter* GetFilter() const { return mFilter.get(); }

  // The depth format a filtered layer renders with on this device (6 or 7), or 0 when none.
  static u32 GetDepthFormat();
  // Whether the device can use any depth format (what SetFilter asks).
  static bool HasDepthFormats();

 private:
  friend class CGui;

  bool RenderObjects(gal::CRenderTarget* target);
  bool RenderFiltered(gal::CRenderTarget* target);
  // Drops every entry and clears each object's link to this layer.
  void ReleaseObjects();

  CGui* mGui = nullptr;
  qot::HashStringNS mName;
  dtl::vector<CGuiObj::TRef> mObjects;
  dtl::CRefPtr<CScnCam> mCamera;
  dtl::CRefPtr<CScnCam> mProjCamera;
  dtl::CRefPtr<CFilter> mFilter;
};

class CGui : public dtl::CRefCount {
 public:
  CGui() = default;
  ~CGui() override;
  CGui(const CGui&) = delete;
  CGui& operator=(const CGui&) = delete;

  // 1 when the API is not null (asserted), else 0; reserves room for 8 layers.
  int Init(CAPI* aAPI);
  CAPI* GetAPI() const { return mAPI; }

  // The first layer of that name when there is one: itself with returnExisting set, else empty. Otherwise
  // a new layer appended at the end of the draw order; returned even when its initialisation failed
  // (then it is not in the list). Empty when no memory is available.
  CGuiLayer::TRef CreateLayer(const qot::HashStringNS& name, int returnExisting);
  // Erases every entry holding the layer, keeping the order of the others; 1 when it was in the list.
  int RemoveLayer(CGuiLayer* layer);
  // One place towards the end (drawn later) / towards the start; 1 without change when already last /
  // first, 0 when the layer is not in the list (an empty list included).
  int MoveLayerUp(CGuiLayer* layer);
  int MoveLayerDown(CGuiLayer* layer);
  // To the end / the start of the list; 0 when the layer is not in the list.
  int MoveLayerToTop(CGuiLayer* layer);
  int MoveLayerToBottom(CGuiLayer* layer);

  u32 GetLayerCount() const { return mLayers.size(); }
  CGuiLayer* GetLayer(u32 index) const { return index < mLayers.size() ? mLayers[index].get() : nullptr; }
  CGuiLayer* FindLayer(const qot::HashStringNS& name) const;
  // Every layer in list order; 1 when every one succeeded (and when there are none). A failing layer
  // does not stop the ones after it.
  int Render();

 private:
  // Position of the first entry holding the layer, or -1.
  s32 IndexOf(const CGuiLayer* layer) const;
  // Takes every entry holding the layer out and puts one back at position at (clamped to the list).
  int Reinsert(CGuiLayer* layer, u32 at);

  CAPI* mAPI = nullptr;
  dtl::svector<CGuiLayer::TRef> mLayers;
};

}  // namespace qoz::gfx
