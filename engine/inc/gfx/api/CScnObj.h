#pragma once
// The renderable node: a frame with named visuals (with level-of-detail masks and skin bindings),
// bones, an optional reflector frame, its own shader parameters, a visual scale, and the controller
// and physics binding that move it. Changes set dirty bits; Refresh (or the per-frame update) runs
// the matching rebuild steps in a fixed order.
#include "gal/CParams.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CVisual.h"
#include "qot/dtl/svector.h"

namespace qoz::gfx {

class CScnBone;

// Moves the node it is attached to; advanced by the object's update.
class CTransformController : public dtl::CRefCount {
 public:
  virtual void Attach(CScnFrame* frame) { mFrame = frame; }
  virtual void Update(s32 /*elapsedMs*/) {}
  CScnFrame* GetFrame() const { return mFrame; }

 protected:
  CScnFrame* mFrame = nullptr;
};

// The binding between physics bodies and the object's nodes: three parts, each switched on or off
// and advanced in seconds, and the object's scale handed over.
class CPhyBinding : public dtl::CRefCount {
 public:
  virtual void Advance(u32 part, float seconds) = 0;
  virtual void SetScale(float scale) = 0;
  u8 mPartOn[3] = {0, 0, 0};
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
  };
  struct TVisualInfo {
    qot::HashStringNS mName;
    CVisual::TRef mVisual;
    u32 mLevelMask = 0;
    dtl::svector<TSkinInfo> mSkins;
    u8 mMatricesDirty = 0;
    dtl::svector<GMat3x4<float>> mBoneMatrices;
  };

  CScnObj();
  ~CScnObj() override;

  void UpdateBounds(int) override {}
  void Update(s32 elapsedMs) override;
  void Invalidate() override;
  void SetAnimProps(CPropTable& table, u32 first) override;

  int Init(const qot::HashStringNS& searchName, const qot::HashStringNS& name, CScnFrame* parent);
  void Reset();

  int AddVisual(const qot::HashStringNS& name, const CVisual::TRef& visual, u32 levelMask);
  // Indices at or past the count, or negative, are refused with 0.
  int RemoveVisualAt(s32 index);
  int SetVisualAt(s32 index, const CVisual::TRef& visual);
  s32 FindVisual(const qot::HashStringNS& name) const;
  // The colour parameter of that name on every material of every visual that has it; always true.
  bool SetColor(const qot::HashStringNS& parameter, const GColor<float>& color);
  u32 GetVisualCount() const { return mVisuals.size(); }
  CVisual::TRef GetVisualAt(u32 index) const { return mVisuals[index].mVisual; }
  const qot::HashStringNS& GetVisualName(u32 index) const { return mVisuals[index].mName; }
  const TVisualInfo& GetVisualInfo(u32 index) const { return mVisuals[index]; }

  CScnBone* AddBone(const qot::HashStringNS& name, CScnFrame* parent, const GMat3x4<float>& transform);
  void RemoveBoneAt(u32 index);
  u32 GetBoneCount() const { return mBones.size(); }
  CScnBone* GetBoneAt(u32 index) const { return mBones[index]; }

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

  void SetController(CTransformController* controller);
  CTransformController* GetController() const { return mController.get(); }
  void SetPhysicsBinding(CPhyBinding* binding) { mPhysics = binding; }
  CPhyBinding* GetPhysicsBinding() const { return mPhysics.get(); }

  // Sets or clears flag bits on the object, or with recursive on every object of its subtree.
  void SetFlagBits(u32 mask, bool value, bool recursive);

  bool HasSkins() const { return mHasSkins != 0; }
  bool HasAnimatedVisual() const { return mHasAnimatedVisual != 0; }
  u32 GetCurrentLevel() const { return mCurrentLevel; }
  void SetCurrentLevel(u32 level) { mCurrentLevel = level; }
  u32 GetHighestLevelBit() const { return mHighestLevelBit; }
  float GetLevelDistance() const { return mLevelDistance; }
  gal::CParams* GetShaderParams() const { return mShaderParams.get(); }

 private:
  void RebuildVisualInfo();
  void GatherEnabled();
  bool LevelAllows(u32 levelMask) const;

  u32 mDirtyBits = 0;
  u8 mHasSkins = 0;
  u8 mHasAnimatedVisual = 0;
  dtl::svector<TVisualInfo> mVisuals;
  dtl::svector<CScnBone*> mBones;
  u32 mCurrentLevel = 0;
  u32 mHighestLevelBit = 0;
  float mLevelDistance = 10.0f;
  float mLevelFactor = 1.0f;
  GVec3<float> mScale = GVec3<float>(1, 1, 1);
  float mUnnamed = 1.0f;
  u32 mBoundsState = 0;
  void* mBoundsPtr = nullptr;
  float mBoundsValue = -3.4028235e38f;
  CVisualGeometry::TSphere mBoundsVolume;
  gal::CParams::TRef mShaderParams;
  dtl::CRefPtr<CTransformController> mController;
  dtl::CRefPtr<CPhyBinding> mPhysics;
  dtl::CRefPtr<CScnFrame> mReflector;
};

}  // namespace qoz::gfx
