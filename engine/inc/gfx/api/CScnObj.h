#pragma once
// The renderable node: a frame with named visuals (with level-of-detail masks and skin bindings),
// bones, an optional reflector frame, its own shader parameters, a visual scale, and the controller
// and physics binding that move it. Changes set dirty bits; Refresh (or the per-frame update) runs
// the matching rebuild steps in a fixed order.
#include "anm/CAnimRes.h"
#include "gal/CParams.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CVisual.h"
#include "qot/dtl/svector.h"

namespace qoz {
class gfxDebugDrawer;
}

namespace qoz::gfx {

class CScnBone;
class CAnimLayerList;
class CScnPropAnimPlayer;
class CObjLightCache;
class CPhysicsBindings;

// Moves the node it is attached to; advanced by the object's update.
class CTransformController : public dtl::CRefCount {
 public:
  virtual void Attach(CScnFrame* frame) { mFrame = frame; }
  virtual void Update(s32 /*elapsedMs*/) {}
  // The address of a static of the concrete class, for casts that need no RTTI; null for controllers
  // nobody casts to.
  virtual const void* GetTypeKey() const { return nullptr; }
  CScnFrame* GetFrame() const { return mFrame; }

 protected:
  CScnFrame* mFrame = nullptr;
};

class CScnObj : public CScnNode {
 public:
  enum EDirty : u32 {
    kDirtyBounds = 0x01,
    kDirtyBounds2 = 0x02,
    kDirtyVisualInfo = 0x04,
    kDirtyEnabled = 0x08,
    kDirtyStep4 = 0x10,
    kDirtyStep5 = 0x20,
    kDirtyMaterials = 0x40,
    kDirtyAll = 0x7F,
  };

  struct TSkinInfo {
    qot::HashStringNS mBone;
    CScnFrame* mFrame = nullptr;
    CVisualGeometry::TSphere mBounds;
    // The pose's inverse bind matrix, kept here so the palette update asks the geometry nothing.
    GMat3x4<float> mInvBind = GMat3x4<float>::Identity();
  };
  struct TVisualInfo {
    qot::HashStringNS mName;
    CVisual::TRef mVisual;
    u32 mLodMask = 0;
    dtl::svector<TSkinInfo> mSkins;
    // The palette is bound to the visual's materials only while set.
    u8 mSkinEnabled = 0;
    // One per skin info: bone in the object's space times the pose's inverse bind matrix.
    dtl::svector<GMat3x4<float>> mBoneMatrices;
  };

  CScnObj();
  ~CScnObj() override;

  // Writes the world polytope into the frame's spatial entry and chooses the bound matrix.
  void UpdateBounds(int) override;
  void Update(s32 elapsedMs) override;
  void Invalidate() override;
  // The property animator's view of the object: its editable properties appended to the table, and
  // written back into the visuals' materials from it.
  void GetAnimProps(CPropTable& table) override;
  void SetAnimProps(CPropTable& table, u32 first) override;
  // The editable properties: per visual a group named after it (marked modified) whose value counts
  // the entries its visual registered behind it; inserted from pos on, pos ends past the last one.
  void RegisterProperties(CPropTable& table, u32& pos);

  int Init(const qot::HashStringNS& searchName, const qot::HashStringNS& name, CScnFrame* parent);
  void Reset();

  int AddVisual(const qot::HashStringNS& name, const CVisual::TRef& visual, u32 levelMask);
  // Indices at or past the count, or negative, are refused with 0.
  int RemoveVisualAt(s32 index);
  int SetVisualAt(s32 index, const CVisual::TRef& visual);
  s32 FindVisual(const qot::HashStringNS& name) const;
  // The colour parameter of that name on every material of every visual that has it; always true.
  bool SetColor(const qot::HashStringNS& parameter, const GColor<float>& color);
  // The same for a number parameter.
  bool SetFloat(const qot::HashStringNS& parameter, float value);
  u32 GetVisualCount() const { return mVisuals.size(); }
  CVisual::TRef GetVisualAt(u32 index) const { return mVisuals[index].mVisual; }
  const qot::HashStringNS& GetVisualName(u32 index) const { return mVisuals[index].mName; }
  const TVisualInfo& GetVisualInfo(u32 index) const { return mVisuals[index]; }

  CScnBone* AddBone(const qot::HashStringNS& name, CScnFrame* parent, const GMat3x4<float>& transform);
  void RemoveBoneAt(u32 index);
  u32 GetBoneCount() const { return mBones.size(); }
  CScnBone* GetBoneAt(u32 index) const { return mBones[index]; }
  // Skinning (CScnObjSkin.cpp). The bone update brings every bone's transform in the object's space
  // up to date (dirty bit 0x02) and marks the palettes; the palette update (bit 0x10) rebuilds the
  // palette of every enabled skinned visual from them, except while the bones face the camera, when
  // the submission builds them.
  void UpdateBones();
  void UpdatePalettes();
  // A character's object: exactly one child, named "Skeleton".
  bool HasSkeletonRoot() const;
  // Makes this object the skeleton of the animation: named after its root node (user name `name`),
  // with a bone per further node at its rest pose. False when the animation has no skeleton.
  bool InitFromSkeleton(const qot::HashStringNS& name, const anm::CAnimResRef& animation);
  // Binds or unbinds the palette of that visual; an index past the visuals is ignored.
  void SetSkinEnabled(u32 visualIndex, bool enabled);
  // The palette of one visual with every bone turned towards the camera of the view matrix, in the
  // object's space; the submission runs it while "AlignBone2Camera" is set. An index past the
  // visuals is ignored.
  void UpdateBillboardBones(u32 visualIndex, const GMat3x4<float>& view);

  CScnFrame* GetOrCreateReflector();
  CScnFrame* GetReflector() const { return mReflector.get(); }
  void RemoveReflector();

  void SetScale(const GVec3<float>& scale, bool recursive);
  const GVec3<float>& GetScale() const { return mScale; }
  void SetLayer(u32 layer);
  void MarkDirtyBits(u32 bits) { mDirtyBits |= bits; }
  u32 GetDirtyBits() const { return mDirtyBits; }
  void Refresh(bool full);
  void OnVisualsChanged() { mDirtyBits |= kDirtyEnabled; }
  void OnMaterialsChanged() { mDirtyBits |= kDirtyMaterials; }

  // A controller that another object holds moves here with that object's world placement; one
  // attached to a frame that is not an object is refused.
  void SetController(CTransformController* controller);
  CTransformController* GetController() const { return mController.get(); }
  // The list moves here from the object it belonged to; the object's own list is let go.
  void SetAnimLayerList(CAnimLayerList* list);
  // Created on first use.
  CAnimLayerList* GetAnimLayerList();
  CAnimLayerList* GetCurrentAnimLayerList() const { return mAnimLayers.get(); }
  // The property animator, made on first use.
  CScnPropAnimPlayer* GetPropAnimator();
  CScnPropAnimPlayer* GetCurrentPropAnimator() const { return mPropAnimator.get(); }
  // Stops and lets go of this object's animator, then takes `animator` over from the object it
  // animates (an animator of no object is not taken).
  void TakePropAnimator(CScnPropAnimPlayer* animator);
  // The physics bindings, made on first request with this object as their owner.
  CPhysicsBindings* GetPhysicsBindings();
  bool HasPhysicsBindings() const { return bool(mPhysics); }
  void ReleasePhysicsBindings();

  // Sets or clears flag bits on the object, or with recursive on every object of its subtree.
  void SetFlagBits(u32 mask, bool value, bool recursive);

  bool HasSkeleton() const { return mHasSkeleton != 0; }
  // Weight of the object's angular size in the contribution culling.
  float GetCullSizeFactor() const { return mCullSizeFactor; }
  void SetCullSizeFactor(float factor) { mCullSizeFactor = factor; }
  bool HasAnimatedVisual() const { return mHasAnimatedVisual != 0; }
  gal::CParams* GetShaderParams() const { return mParams.get(); }
  // The lights that reach the object this frame; made on first use (null out of memory).
  CObjLightCache* GetLightCache();
  CObjLightCache* FindLightCache() const { return mLightCache; }

  // Developers' display (CScnObjDebug.cpp). Option bits: 0x01 the local box (and the bone spheres of
  // a skinned object), 0x02 the bounding sphere, 0x08 the world polytope of the spatial entry, 0x10
  // the level-of-detail label of an object with levels; the other bits draw nothing.
  enum EDebugDraw : u32 { kDebugBox = 0x01, kDebugSphere = 0x02, kDebugPolytope = 0x08, kDebugLod = 0x10 };
  void DebugDraw(const gfxDebugDrawer& drawer, u32 options);

  // Bounds and camera-facing matrices (CScnObjBounds.cpp).
  using TSphere = CVisualGeometry::TSphere;
  // Recomputes the local box and sphere from the visuals, or from the bones of a skinned object.
  void UpdateLocalBounds();
  // The local volumes, brought up to date first; an empty sphere has radius -3.402823e38.
  const TSphere& GetSphere();
  void GetBox(GVec3<float>& min, GVec3<float>& max, GVec3<float>& centre);
  // Null while the object is drawn without an object matrix; else the render matrix.
  const GMat3x4<float>* GetBoundMatrix() const { return mBoundMatrix; }
  const GMat3x4<float>& GetRenderMatrix() const { return mRenderMatrix; }
  // The world matrix into the render matrix when the object is drawn with one or faces the camera,
  // then turned towards the camera of the view matrix for the facing flags.
  void RefreshRenderMatrix(const GMat3x4<float>& view);
  // Turns the rotation part of m towards the camera of the view matrix; the translation stays.
  // Axial keeps the Z column and turns about it. A camera on the object (or looking along the
  // turning axis) gives no direction: m is left as it was.
  static void ComputeBillboard(const GVec3<float>& position, const TQuat& rotation, const GMat3x4<float>& view,
                               GMat3x4<float>& m, bool axial);

  // Level of detail (CScnObjLod.cpp).
  // A scale of 0 or less switches automatic selection off; the last level stays.
  void SetLodScale(float scale);
  // The renderer's size metric of this frame: picks the level, toggles the visuals on a change and
  // writes the blend value into parameter slot 0.
  void SelectLod(float metric);
  u32 GetLodLevel() const { return mLodLevel; }
  u32 GetLodMax() const { return mLodMax; }
  float GetLodScale() const { return mLodScale; }
  float GetLodMetric() const { return mLodMetric; }
  u32 GetObjParamDeps() const { return mObjParamDeps; }

  // --- Render preparation and submission ---
  // Sort modes of SubmitList: 0 none, 1 far to near, 2 near to far, 3 by layer; others submit nothing.
  enum ESortMode : u32 { kSortNone = 0, kSortFarToNear = 1, kSortNearToFar = 2, kSortByLayer = 3 };
  // Runs the pending updates of every object of the range before it is drawn; true.
  static bool PrepareForRender(CScnObj* const* first, CScnObj* const* last, gal::CRenderTarget& target);
  // Submits every enabled visual of every object of the range into the target's current pass with
  // the mode's sort key; true (also for a mode that submits nothing).
  static bool SubmitList(CScnObj* const* first, CScnObj* const* last, gal::CRenderTarget& target, u32 sortMode);
  // The key of an object at that camera distance with that sphere radius and render layer (0 to 15).
  // The depth part saturates at 0x00FFFFFF: a distance too far (or not finite) for 24 bits sorts last.
  static u32 SortKey(u32 sortMode, float distance, float radius, u32 layer);
  // The handlers of dirty bits 5 (parameter block and bindings) and 6 (pass and dependency masks).
  void RebuildParams();
  void GatherShaderFeatures();
  u32 GetPassMask() const { return mPassMask; }
  u32 GetPrimMaskA() const { return mPrimMaskA; }
  u32 GetPrimMaskB() const { return mPrimMaskB; }
  u32 GetCtxParamDeps() const { return mCtxParamDeps; }
  s32 GetLastPrepared() const { return mLastPrepared; }

 private:
  static TSphere EmptySphere() {
    TSphere s;
    s.mRadius = -3.4028235e38f;
    return s;
  }
  void ResetBounds(const TSphere& sphere, const GVec3<float>& boxMin, const GVec3<float>& boxMax);
  void RebuildVisualInfo();
  void GatherEnabled();
  // Unbinds the list (when it is still bound here) and lets it go.
  void ReleaseAnimLayers();
  bool LevelAllows(u32 levelMask) const;
  // Steps of PrepareForRender for one object.
  void PrepareOne(const gal::CParams* objectTemplate, const gal::CParams* context, s32 frame);
  void SubmitVisuals(gal::CRenderTarget& target, u32 key);

  u32 mDirtyBits = 0;
  u8 mHasSkeleton = 0;
  u8 mHasAnimatedVisual = 0;
  u8 mLargePaletteReported = 0;
  dtl::svector<TVisualInfo> mVisuals;
  dtl::svector<CScnBone*> mBones;
  u32 mLodLevel = 0;
  u32 mLodMax = 0;
  float mLodScale = 10.0f;
  float mLodMetric = 1.0f;
  GVec3<float> mScale = GVec3<float>(1, 1, 1);
  float mCullSizeFactor = 1.0f;
  u32 mBoundsState = 0;
  void* mBoundsPtr = nullptr;
  // Local bounds and the matrices chosen from them (bounds and billboards).
  TSphere mSphere = EmptySphere();
  GVec3<float> mBoxMin = GVec3<float>(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
  GVec3<float> mBoxMax = GVec3<float>(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
  GVec3<float> mBoxCentre;
  // Render state, current while no dirty bit is set.
  u32 mPassMask = 0;
  gal::CParams::TRef mParams;
  u32 mPrimMaskA = 0;
  u32 mPrimMaskB = 0;
  s32 mLastPrepared = 0;
  // Object-parameter dependency mask of the shaders in use: bit 0 means a shader reads the blend
  // value of the level of detail. Gathered with the shader features.
  u32 mObjParamDeps = 0;
  u32 mCtxParamDeps = 0;
  const GMat3x4<float>* mBoundMatrix = nullptr;
  GMat3x4<float> mRenderMatrix = GMat3x4<float>::Identity();
  dtl::CRefPtr<CTransformController> mController;
  dtl::CRefPtr<CAnimLayerList> mAnimLayers;
  dtl::CRefPtr<CScnPropAnimPlayer> mPropAnimator;
  dtl::CRefPtr<CPhysicsBindings> mPhysics;
  dtl::CRefPtr<CScnFrame> mReflector;
  CObjLightCache* mLightCache = nullptr;
};

}  // namespace qoz::gfx
