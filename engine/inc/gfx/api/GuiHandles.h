#pragma once
// The counted handles of the 2D layers: the manager (gfxGui), a layer (gfxGuiLayer) and a 2D object
// (gfxGuiObj). An empty handle answers every operation with 0, an empty handle or nothing.
#include "gfx/api/CGui.h"
#include "gfx/api/Handles.h"

namespace qoz {

class gfxGuiSpriteBatch;
class gfxGuiScene;

class gfxGuiObj : public gfxHandle<gfx::CGuiObj> {
 public:
  using gfxHandle::gfxHandle;
  void SetVisible(u8 visible) const {
    if (mPtr) mPtr->mVisible = visible;
  }
};

class gfxGuiLayer : public gfxHandle<gfx::CGuiLayer> {
 public:
  using gfxHandle::gfxHandle;
  qot::HashStringNS GetName() const { return mPtr ? mPtr->GetName() : qot::HashStringNS(); }
  // Moves in the draw order of the layer's manager: one place later / earlier, to the end / the start.
  int MoveUp() const { return Manager() ? Manager()->MoveLayerUp(mPtr.get()) : 0; }
  int MoveDown() const { return Manager() ? Manager()->MoveLayerDown(mPtr.get()) : 0; }
  int MoveToTop() const { return Manager() ? Manager()->MoveLayerToTop(mPtr.get()) : 0; }
  int MoveToBottom() const { return Manager() ? Manager()->MoveLayerToBottom(mPtr.get()) : 0; }
  // False when the object was in a layer before (this one included) and for an empty handle.
  bool AddObject(const gfxGuiObj& object) const { return mPtr && mPtr->AddObject(object.Get()); }
  bool RemoveObject(const gfxGuiObj& object) const { return mPtr && mPtr->RemoveObject(object.Get()); }
  void RemoveAllObjects() const {
    if (mPtr) mPtr->RemoveAllObjects();
  }
  u32 GetObjectCount() const { return mPtr ? mPtr->GetObjectCount() : 0; }
  gfxGuiObj GetObject(u32 index) const { return gfxGuiObj(mPtr ? mPtr->GetObject(index) : nullptr); }
  void SetCamera(const gfxScnCam& camera) const {
    if (mPtr) mPtr->SetCamera(camera.Get());
  }
  gfxScnCam GetCamera() const { return gfxScnCam(mPtr ? mPtr->GetCamera() : nullptr); }
  void SetFilter(const dtl::CRefPtr<gfx::CFilter>& filter) const {
    if (mPtr) mPtr->SetFilter(filter);
  }

 private:
  gfx::CGui* Manager() const { return mPtr ? mPtr->GetManager() : nullptr; }
};

class gfxGui : public gfxHandle<gfx::CGui> {
 public:
  using gfxHandle::gfxHandle;
  // 0 for an empty handle, as every other answer of an empty handle.
  u32 GetLayerCount() const { return mPtr ? mPtr->GetLayerCount() : 0; }
  gfxGuiLayer GetLayer(u32 index) const { return gfxGuiLayer(mPtr ? mPtr->GetLayer(index) : nullptr); }
  gfxGuiLayer FindLayer(const qot::HashStringNS& name) const {
    return gfxGuiLayer(mPtr ? mPtr->FindLayer(name) : nullptr);
  }
  gfxGuiLayer CreateLayer(const qot::HashStringNS& name, int returnExisting) const {
    return mPtr ? gfxGuiLayer(mPtr->CreateLayer(name, returnExisting).get()) : gfxGuiLayer();
  }
  int RemoveLayer(const gfxGuiLayer& layer) const { return mPtr ? mPtr->RemoveLayer(layer.Get()) : 0; }
  // A new sprite batch of that name (gfx/api/CGuiSpriteBatch.h); empty for an empty handle.
  gfxGuiSpriteBatch CreateSpriteBatch(const qot::HashStringNS& name) const;
  // A new object of that name drawing a scene through its layer's camera (gfx/api/CGuiSceneObj.h);
  // empty for an empty handle.
  gfxGuiScene CreateSceneObj(const qot::HashStringNS& name) const;
  // A new debug-draw object (gfx/api/DebugDrawer.h wraps it). Empty for an empty handle.
  gfxGuiObj CreateDebugDrawer(const qot::HashStringNS& name) const;
  int Render() const { return mPtr ? mPtr->Render() : 0; }
};

}  // namespace qoz
