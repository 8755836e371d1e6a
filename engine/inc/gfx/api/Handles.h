#pragma once
// The public counted handles of the scene graph. Copying adds a reference, destroying releases one;
// an empty handle answers every operation with 0, -1, an empty handle or nothing.
#include "gal/galTexture.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"
#include "numeric/GPosQuat.h"
#include "qot/bindings/qotBindedObj.h"

namespace qoz {

class gfxScnObj;
class gfxScnGrp;
class gfxScnCam;
class gfxAnimation;
class gfxScnTrigger;
class gfxScnSequence;

template <class T>
class gfxHandle {
 public:
  gfxHandle() = default;
  explicit gfxHandle(T* p) : mPtr(p) {}
  T* Get() const { return mPtr.get(); }
  bool IsEmpty() const { return !mPtr; }
  explicit operator bool() const { return bool(mPtr); }
  bool operator==(const gfxHandle& o) const { return mPtr == o.mPtr; }
  s32 GetRefCount() const { return mPtr ? mPtr->GetRefCount() : 0; }

 protected:
  dtl::CRefPtr<T> mPtr;
};

class gfxScnFrame : public gfxHandle<gfx::CScnFrame> {
 public:
  using gfxHandle::gfxHandle;
  gfxScnObj GetObject() const;
  gfxScnGrp GetGroup() const;
  qot::HashStringNS GetName() const { return mPtr ? mPtr->GetName() : qot::HashStringNS(); }
  u32 GetKind() const { return mPtr ? mPtr->GetKind() : gfx::kKindFrame; }
  gfxScnFrame GetParent() const { return gfxScnFrame(mPtr ? mPtr->GetParent() : nullptr); }
  gfxScnFrame GetFirstChild() const { return gfxScnFrame(mPtr ? mPtr->GetFirstChild() : nullptr); }
  gfxScnFrame Find(const qot::HashStringNS& name, int mode) const {
    return gfxScnFrame(mPtr ? gfx::CScnFrame::FindByName(mPtr.get(), name, mode) : nullptr);
  }
  gfxScnFrame FindFirstOfKind(u32 kind) const {
    return gfxScnFrame(mPtr ? gfx::CScnFrame::FindFirstOfKind(mPtr.get(), kind) : nullptr);
  }
  void AddChild(const gfxScnFrame& child) const {
    if (mPtr && child.mPtr) gfx::CScnFrame::AddChildIfMovable(mPtr.get(), child.Get());
  }
  void Detach() const {
    if (mPtr) gfx::CScnFrame::DetachIfMovable(mPtr.get());
  }
  void GetWorldPosition(GVec3<float>& out) const {
    if (mPtr) out = mPtr->GetWorldPosition();
  }
  void GetWorldRotation(gfx::TQuat& out) const {
    if (mPtr) out = mPtr->GetWorldRotation();
  }
  void GetWorldMatrix(GMat3x4<float>& out) const {
    if (mPtr) mPtr->GetWorldMatrix(out);
  }
  void SetWorldPosition(const GVec3<float>& p) const {
    if (mPtr) mPtr->SetWorldPosition(p);
  }
  void SetWorldRotation(const gfx::TQuat& q) const {
    if (mPtr) mPtr->SetWorldRotation(q);
  }
  void SetWorldTransform(const GPosQuat<float>& t) const { SetWorldTransform(t.mPosition, t.mOrientation); }
  void SetWorldTransform(const GVec3<float>& p, const gfx::TQuat& q) const {
    if (mPtr) mPtr->SetWorldTransform(p, q);
  }
  void SetWorldMatrix(const GMat3x4<float>& m) const {
    if (mPtr) mPtr->SetWorldMatrix(m);
  }
  // The local values as stored: no update runs.
  void GetLocalTransform(GPosQuat<float>& out) const {
    if (mPtr) out = GPosQuat<float>(mPtr->GetLocalPosition(), mPtr->GetLocalRotation());
  }
  void SetLocalPosition(const GVec3<float>& p) const {
    if (mPtr) mPtr->SetLocalPosition(p);
  }
  void SetLocalTransform(const GPosQuat<float>& t) const { SetLocalTransform(t.mPosition, t.mOrientation); }
  void SetLocalTransform(const GVec3<float>& p, const gfx::TQuat& q) const {
    if (!mPtr) return;
    mPtr->SetLocalPosition(p);
    mPtr->SetLocalRotation(q);
  }
  void SetLocalMatrix(const GMat3x4<float>& m) const {
    if (mPtr) mPtr->SetLocalMatrix(m);
  }
  // Only a scene node (its own owner) takes a target; the answer is its target after the call,
  // empty for any other frame.
  gfxScnFrame SetTarget(const gfxScnFrame& target) const;
  // The colour parameter of that name on every material of an object's visuals (other frames
  // succeed without change); recursive goes through the children in order until one fails.
  bool SetColor(const qot::HashStringNS& parameter, const GColor<float>& color, bool recursive) const;
  // The number parameter of that name on every material of an object's visuals, and with recursive
  // of every object below, walked without recursion: a deep tree never deepens the stack.
  void SetFloat(const qot::HashStringNS& parameter, float value, bool recursive) const;
};

class gfxScnDummy : public gfxHandle<gfx::CScnDummy> {
 public:
  using gfxHandle::gfxHandle;
  operator gfxScnFrame() const { return gfxScnFrame(mPtr.get()); }
  gfxScnFrame GetFrame() const { return gfxScnFrame(mPtr.get()); }
};

class gfxMaterial : public gfxHandle<gfx::CMaterial> {
 public:
  using gfxHandle::gfxHandle;
  gfxMaterial(const gfx::CMaterial::TRef& m) : gfxHandle(m.get()) {}
  // The slot of the texture parameter with that name, or -1.
  s32 FindTextureParam(const qot::HashStringNS& name) const;
  // False (nothing written) for an empty handle, a slot outside the block, -1 included, or a slot
  // that is not a texture.
  bool SetTexture(s32 slot, const galTexture& texture) const;
};

class gfxVisual : public gfxHandle<gfx::CVisual> {
 public:
  using gfxHandle::gfxHandle;
  gfxVisual(const gfx::CVisual::TRef& v) : gfxHandle(v.get()) {}
  u32 GetMaterialCount() const { return mPtr ? mPtr->GetMaterialCount() : 0; }
  gfx::CMaterial::TRef GetMaterial(u32 index) const { return mPtr ? mPtr->GetMaterialAt(index) : nullptr; }
  gfx::CVisualGeometry::TRef GetOwnGeometry(bool markBounds) const;
  gfxVisual CloneWithFormat(u32 add, u32 remove, u32 usage) const {
    return mPtr ? gfxVisual(mPtr->CloneWithFormat(add, remove, usage)) : gfxVisual();
  }
};

class gfxScnObj : public gfxHandle<gfx::CScnObj> {
 public:
  using gfxHandle::gfxHandle;
  // Any frame that is an object; another kind gives an empty handle.
  explicit gfxScnObj(const gfxScnFrame& frame) : gfxHandle(gfx::CScnFrame::AsObject(frame.Get())) {}
  gfxScnFrame GetFrame() const { return gfxScnFrame(mPtr.get()); }
  gfxScnGrp GetGroup() const;
  // The object's properties by name; the binding holds the object.
  qotBindedObj GetBinding() const {
    return mPtr ? qotBindedObj::Make<gfx::CScnObj>(mPtr.get(), mPtr.get()) : qotBindedObj();
  }
  int AddVisual(const qot::HashStringNS& name, const gfxVisual& visual, u32 levelMask) const {
    return mPtr && visual ? mPtr->AddVisual(name, visual.Get(), levelMask) : 0;
  }
  int SetVisualAt(s32 index, const gfxVisual& visual) const {
    return mPtr && visual ? mPtr->SetVisualAt(index, visual.Get()) : 0;
  }
  u32 GetVisualCount() const { return mPtr ? mPtr->GetVisualCount() : 0; }
  gfxVisual GetVisual(u32 index) const { return mPtr ? gfxVisual(mPtr->GetVisualAt(index)) : gfxVisual(); }
  s32 FindVisual(const qot::HashStringNS& name) const { return mPtr ? mPtr->FindVisual(name) : -1; }
  bool IsEnabled() const { return mPtr && (mPtr->GetFlags() & gfx::kFlagEnabled); }
  bool IsVisible() const { return mPtr && (mPtr->GetFlags() & gfx::kFlagVisible); }
  bool IsShadowCast() const { return mPtr && (mPtr->GetFlags() & gfx::kFlagShadowCast); }
  bool IsShadowRecv() const { return mPtr && (mPtr->GetFlags() & gfx::kFlagShadowRecv); }
  void SetEnabled(bool v, bool recursive) const { Set(gfx::kFlagEnabled, v, recursive); }
  void SetVisible(bool v, bool recursive) const { Set(gfx::kFlagVisible, v, recursive); }
  void SetShadowCast(bool v, bool recursive) const { Set(gfx::kFlagShadowCast, v, recursive); }
  void SetShadowRecv(bool v, bool recursive) const { Set(gfx::kFlagShadowRecv, v, recursive); }
  void SetCullable(bool v, bool recursive) const { Set(gfx::kFlagCullable, v, recursive); }
  // The local box, brought up to date; false (outputs untouched) for an empty handle.
  bool GetBox(GVec3<float>& min, GVec3<float>& max, GVec3<float>& centre) const {
    if (!mPtr) return false;
    mPtr->GetBox(min, max, centre);
    return true;
  }
  // The local sphere; zero for an empty handle.
  gfx::CScnObj::TSphere GetSphere() const { return mPtr ? mPtr->GetSphere() : gfx::CScnObj::TSphere(); }
  GVec3<float> GetScale() const { return mPtr ? mPtr->GetScale() : GVec3<float>(); }
  void SetScale(const GVec3<float>& scale, bool recursive) const {
    if (mPtr) mPtr->SetScale(scale, recursive);
  }
  void SetLodScale(float scale) const {
    if (mPtr) mPtr->SetLodScale(scale);
  }
  // Attachments: the transform controller, the animation-layer list and the property animator.
  void SetController(gfx::CTransformController* controller) const {
    if (mPtr) mPtr->SetController(controller);
  }
  gfx::CTransformController* GetController() const { return mPtr ? mPtr->GetController() : nullptr; }
  void SetAnimLayerList(gfx::CAnimLayerList* list) const {
    if (mPtr) mPtr->SetAnimLayerList(list);
  }
  dtl::CRefPtr<gfx::CAnimLayerList> GetAnimLayerList() const;
  // The object's own animation beside its layers: its property player, made on first use.
  gfxAnimation GetExtraAnimation() const;
  gfx::CAnimLayerList* GetCurrentAnimLayerList() const { return mPtr ? mPtr->GetCurrentAnimLayerList() : nullptr; }
  // The property animator, made on first request.
  dtl::CRefPtr<gfx::CScnPropAnimPlayer> GetPropAnimator() const;
  // The physics bindings, made on first request.
  dtl::CRefPtr<gfx::CPhysicsBindings> GetPhysicsBindings() const;
  bool HasPhysicsBindings() const { return mPtr && mPtr->HasPhysicsBindings(); }
  void ReleasePhysicsBindings() const {
    if (mPtr) mPtr->ReleasePhysicsBindings();
  }

 private:
  void Set(u32 bit, bool v, bool recursive) const {
    if (mPtr) mPtr->SetFlagBits(bit, v, recursive);
  }
};

class gfxScnCam : public gfxHandle<gfx::CScnCam> {
 public:
  using gfxHandle::gfxHandle;
  gfxScnCam(const dtl::CRefPtr<gfx::CScnCam>& c) : gfxHandle(c.get()) {}
  gfxScnFrame GetFrame() const { return gfxScnFrame(mPtr.get()); }
  gfxScnGrp GetGroup() const;
  void SetProjection(float fov, float aspect, float n, float f, u8 kind) const {
    if (mPtr) mPtr->SetProjection(fov, aspect, n, f, kind);
  }
  float GetFov(u8 kind) const { return mPtr ? mPtr->GetFov(kind) : 0.0f; }
  void SetFov(float fov, u8 kind) const {
    if (mPtr) mPtr->SetProjection(fov, mPtr->GetAspect(), mPtr->GetNear(), mPtr->GetFar(), kind);
  }
  float GetAspect() const { return mPtr ? mPtr->GetAspect() : 0.0f; }
  float GetNear() const { return mPtr ? mPtr->GetNear() : 0.0f; }
  float GetFar() const { return mPtr ? mPtr->GetFar() : 0.0f; }
  void SetAspect(float a) const {
    if (mPtr) mPtr->SetProjection(mPtr->GetFov(mPtr->GetFovKind()), a, mPtr->GetNear(), mPtr->GetFar(), mPtr->GetFovKind());
  }
  void SetNear(float n) const {
    if (mPtr) mPtr->SetProjection(mPtr->GetFov(mPtr->GetFovKind()), mPtr->GetAspect(), n, mPtr->GetFar(), mPtr->GetFovKind());
  }
  void SetFar(float f) const {
    if (mPtr) mPtr->SetProjection(mPtr->GetFov(mPtr->GetFovKind()), mPtr->GetAspect(), mPtr->GetNear(), f, mPtr->GetFovKind());
  }
  GVec3<float> GetPosition() const { return mPtr ? mPtr->GetPosition() : GVec3<float>(); }
  GVec3<float> GetUp() const { return mPtr ? mPtr->GetUp() : GVec3<float>(); }
  GVec3<float> GetDirection() const { return mPtr ? mPtr->GetDirection() : GVec3<float>(); }
  GVec3<float> GetTarget() const { return mPtr ? mPtr->GetTarget() : GVec3<float>(); }
  void LookAt(const GVec3<float>& target) const {
    if (mPtr) mPtr->LookAt(target);
  }
  void SetEye(const GVec3<float>& eye) const {
    if (mPtr) mPtr->SetEye(eye);
  }
  void SetUp(const GVec3<float>& up) const {
    if (mPtr) mPtr->SetUp(up);
  }
  void SetLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up) const {
    if (mPtr) mPtr->SetLookAt(eye, target, up);
  }
  GVec3<float> Project(const GVec3<float>& p) const { return mPtr ? mPtr->Project(p) : GVec3<float>(); }
  GVec3<float> Unproject(const GVec3<float>& p) const { return mPtr ? mPtr->Unproject(p) : GVec3<float>(); }
  // A pixel of the screen; false for an empty handle or a screen without size.
  bool GetPickRay(s32 x, s32 y, GVec3<float>& origin, GVec3<float>& direction) const;
  void MoveLocal(const GVec3<float>& offset) const {
    if (mPtr) mPtr->MoveLocal(offset);
  }
  void Rotate(float a, float b, float c) const {
    if (mPtr) mPtr->Rotate(a, b, c);
  }
};

// Pixel to normalised device coordinates: x' = 2x / W - 1, y' = 1 - 2y / H.
GVec2<float> PixelToDevice(s32 x, s32 y, s32 width, s32 height);

class gfxScnGrp : public gfxHandle<gfx::CScnGrp> {
 public:
  using gfxHandle::gfxHandle;
  gfxScnGrp(const dtl::CRefPtr<gfx::CScnGrp>& g) : gfxHandle(g.get()) {}
  gfxScnFrame GetFrame() const { return gfxScnFrame(mPtr.get()); }
  qot::HashStringNS GetName() const { return mPtr ? mPtr->GetName() : qot::HashStringNS(); }
  // An object named searchName (and name, or searchName again when empty), attached below the group.
  gfxScnObj CreateObject(const qot::HashStringNS& searchName, const qot::HashStringNS& name = qot::HashStringNS()) const;
  gfxScnCam CreateCamera(const qot::HashStringNS& name) const {
    return mPtr ? gfxScnCam(mPtr->CreateCamera(name, name)) : gfxScnCam();
  }
  gfxScnDummy CreateDummy(const qot::HashStringNS& name) const;
  // The animation's skeleton made into an object (user name `name`, a bone per node at its rest
  // pose) below the group; empty when the animation has no skeleton.
  gfxScnObj CreateObjectFromAnimation(const qot::HashStringNS& name, const anm::CAnimResRef& animation) const;
  // The group's two animation slots: the node player and the property player, made on first use.
  gfxAnimation GetAnimation() const;
  gfxAnimation GetExtraAnimation() const;
  int AddChild(const gfxScnFrame& frame) const;
  void RemoveChild(const gfxScnFrame& frame) const;
  gfxScnObj FindObject(const qot::HashStringNS& searchName, int option) const {
    return mPtr ? gfxScnObj(mPtr->FindObject(searchName, option)) : gfxScnObj();
  }
  gfxScnCam FindCamera(const qot::HashStringNS& searchName, int option) const {
    return mPtr ? gfxScnCam(mPtr->FindCamera(searchName, option)) : gfxScnCam();
  }
  // The group itself included.
  gfxScnFrame FindFirstOfKind(u32 kind) const;
  gfxScnFrame GetFirstChild() const { return gfxScnFrame(mPtr ? mPtr->GetFirstChild() : nullptr); }
  gfxScnFrame GetNextChild(const gfxScnFrame& child) const;
  void SetEnabled(bool enabled) const {
    if (mPtr) mPtr->SetEnabled(enabled);
  }
  void RemoveFromScene() const {
    if (mPtr) mPtr->RemoveFromScene();
  }
  void UnloadTextures() const {
    if (mPtr) mPtr->UnloadTextures();
  }
  void LoadTextures() const {
    if (mPtr) mPtr->LoadTextures();
  }
};

class gfxScene : public gfxHandle<gfx::CScene> {
 public:
  using gfxHandle::gfxHandle;
  // prune 0 lets objects being reloaded keep visuals their new description no longer lists.
  int Load(const resFileId& file, int mode, bool prune) const;
  void Unload(const resFileId& file) const {
    if (mPtr) mPtr->Unload(file);
  }
  void Update(s32 elapsedMs) const {
    if (mPtr) mPtr->Update(elapsedMs);
  }
  u32 GetGroupCount() const { return mPtr ? mPtr->GetGroupCount() : 0; }
  gfxScnGrp GetGroup(u32 index) const { return mPtr ? gfxScnGrp(mPtr->GetGroupAt(index)) : gfxScnGrp(); }
  gfxScnGrp FindGroup(const qot::HashStringNS& name) const {
    return mPtr ? gfxScnGrp(mPtr->FindGroup(name)) : gfxScnGrp();
  }
  gfxScnGrp CreateGroup(const qot::HashStringNS& name) const {
    return mPtr ? gfxScnGrp(mPtr->GetOrCreateGroup(name)) : gfxScnGrp();
  }
  gfxScnGrp LoadGroup(const qot::HashStringNS& name, const resRef& description) const;
  gfxScnCam FindCamera(const qot::HashStringNS& name) const {
    return mPtr ? gfxScnCam(mPtr->FindCamera(name)) : gfxScnCam();
  }
  // The first entry of that name; an empty handle when there is none (or this handle is empty).
  gfxScnTrigger FindTrigger(const qot::HashStringNS& name) const;
  gfxScnSequence FindSequence(const qot::HashStringNS& name) const;
  void AddPostUpdateCallback(const gfx::CScene::TPostUpdate& callback) const {
    if (mPtr) mPtr->AddPostUpdateCallback(callback);
  }
  void RemovePostUpdateCallback(const gfx::CScene::TPostUpdate& callback) const {
    if (mPtr) mPtr->RemovePostUpdateCallback(callback);
  }
  int SaveModifiedGroups() const { return mPtr ? mPtr->SaveModifiedGroups() : 0; }
};

// A trigger or a sequence of a scene by its position in the scene's list, looked up at every call so
// that the handle follows whatever entry stands there; it keeps the scene alive. An empty handle, or
// one whose position the list no longer reaches, answers 0 and does nothing.
class gfxScnTrigger {
 public:
  gfxScnTrigger() = default;
  gfxScnTrigger(gfx::CScene* scene, s32 index) : mScene(scene), mIndex(index) {}
  bool IsEmpty() const { return !mScene; }
  explicit operator bool() const { return bool(mScene); }
  s32 GetIndex() const { return mIndex; }
  int Execute() const;
  int StartPreparation() const;
  int IsReady() const;

 private:
  dtl::CRefPtr<gfx::CScnTrigger> Entry() const;
  dtl::CRefPtr<gfx::CScene> mScene;
  s32 mIndex = -1;
};

class gfxScnSequence {
 public:
  gfxScnSequence() = default;
  gfxScnSequence(gfx::CScene* scene, s32 index) : mScene(scene), mIndex(index) {}
  bool IsEmpty() const { return !mScene; }
  explicit operator bool() const { return bool(mScene); }
  s32 GetIndex() const { return mIndex; }
  // From the first shot at the start of it.
  int Play(float speed) const;

 private:
  dtl::CRefPtr<gfx::CScnSequence> Entry() const;
  dtl::CRefPtr<gfx::CScene> mScene;
  s32 mIndex = -1;
};

class gfxWorld : public gfxHandle<gfx::CWorld> {
 public:
  using gfxHandle::gfxHandle;
  gfxScene CreateScene(const qot::HashStringNS& name) const {
    return mPtr ? gfxScene(mPtr->CreateScene(name)) : gfxScene();
  }
  gfxScene FindScene(const qot::HashStringNS& name) const {
    return mPtr ? gfxScene(mPtr->FindScene(name)) : gfxScene();
  }
  // Out of the world; the scene lives on in the handles that still hold it.
  void DestroyScene(const gfxScene& scene) const {
    if (mPtr && scene) mPtr->DestroyScene(scene.Get());
  }
  // A standalone object (no parent) named name, the description (when given) read into it by the
  // node reader; a description it cannot read whole gives an empty handle.
  gfxScnObj CreateObject(const qot::HashStringNS& name, const resRef& description) const;
};

// Answers empty results as well for a manager that was shut down.
class gfxManager : public gfxHandle<gfx::CManager> {
 public:
  using gfxHandle::gfxHandle;
  // Loader of a texture made through the handle: fills the texture it is given from its argument.
  using TTextureLoader = dtl::delegate<bool(galTexture, const dtl::any&)>;

  // The cached texture of the file, as a managed handle.
  galTexture GetTexture(const resFileId& file) const;
  // A texture loaded at once through the caller's loader (and again by it after a context loss); an
  // empty handle when the first load fails.
  galTexture CreateTexture(const qot::HashStringNS& name, const TTextureLoader& loader,
                           const dtl::any& argument) const;
  resRef GetResource(const resFileId& file) const { return Live() ? mPtr->GetResource(file) : resRef(); }
  gfxVisual CreateVisual(const resFileId& file) const;
  gfxVisual CreateVisual(const resLock& description, const qot::HashStringNS& type) const;
  dtl::CRefPtr<gfx::CFilter> CreateFilter(const resFileId& file) const {
    return Live() ? mPtr->CreateFilter(file) : dtl::CRefPtr<gfx::CFilter>();
  }
  void PurgeUnused() const {
    if (Live()) mPtr->PurgeUnused();
  }
  // Sets the render manager's global parameter of that definition (added when absent), forced. A
  // galTexture definition sets the texture parameter of the same name, which is what shaders read.
  bool SetGlobalParam(const CPropDef& definition, const void* value) const;

 private:
  bool Live() const { return mPtr && mPtr->GetAPI(); }
};

}  // namespace qoz

#include "gfx/api/GuiHandles.h"
