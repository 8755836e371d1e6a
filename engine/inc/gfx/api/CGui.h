#pragma once
// The 2D layer manager: an ordered list of named layers, each holding 2D objects. The list order is
// the draw order: the first layer is drawn first, the last one on top.
//
// A layer knows its manager without holding it; the manager forgets its layers' link to it when it
// lets them go (removed, or the manager destroyed), so a layer handle kept longer answers 0.
#include "gfx/api/CScnCam.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::gfx {

class CAPI;
class CGui;

// A 2D object of a layer. Invisible objects are skipped when their layer renders.
class CGuiObj : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CGuiObj>;

  explicit CGuiObj(const qot::HashStringNS& name) : mName(name) {}
  ~CGuiObj() override = default;

  // Draws the object; 1 on success. The base object has nothing to draw.
  virtual int Render() { return 1; }
  const qot::HashStringNS& GetName() const { return mName; }

  u8 mVisible = 1;

 protected:
  qot::HashStringNS mName;
};

class CGuiLayer : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CGuiLayer>;

  CGuiLayer() = default;
  ~CGuiLayer() override;

  // 1 on success; 0 without a manager.
  int Init(CGui* manager, const qot::HashStringNS& name);
  // Draws the visible objects in order: 1 when every one succeeded. A failing object does not stop the
  // ones after it; an object taken out during the pass is not drawn after that.
  int Render();

  // Appends the object (a second add of the same object changes nothing); 0 for a null object.
  int AddObject(CGuiObj* object);
  // 1 when the object was in the layer.
  int RemoveObject(CGuiObj* object);
  void RemoveAllObjects();
  u32 GetObjectCount() const { return mObjects.size(); }
  CGuiObj* GetObject(u32 index) const { return index < mObjects.size() ? mObjects[index].get() : nullptr; }

  const qot::HashStringNS& GetName() const { return mName; }
  // Null once the manager let the layer go.
  CGui* GetManager() const { return mManager; }
  // The camera the layer's objects draw the scene with (a scene-drawing object, the debug drawing).
  void SetCamera(CScnCam* camera) { mCamera = camera; }
  CScnCam* GetCamera() const { return mCamera.get(); }

 private:
  friend class CGui;

  CGui* mManager = nullptr;
  qot::HashStringNS mName;
  dtl::vector<CGuiObj::TRef> mObjects;
  dtl::CRefPtr<CScnCam> mCamera;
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
