#pragma once
// Debug skeletons: the bone hierarchy of one renderable scene object drawn with the engine's debug
// drawer, each bone as a line (shown state 0) or as a box along the bone with a small sphere at its
// end (shown state 1). A convention turn (none, a quarter about x, a quarter about y) is applied to the
// object's root for the length of the drawing and taken back after it. The graphics debug mode keeps
// them and draws them before every frame.
#include "gfx/api/Handles.h"
#include "numeric/GColor.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"

namespace qoz {

class CDebugSkeleton : public dtl::CRefCount {
 public:
  CDebugSkeleton() = default;
  ~CDebugSkeleton() override = default;

  // Takes a counted reference to the frame (null allowed) and computes the bounding sphere of the
  // bone positions in the root's axes.
  void SetRoot(gfx::CScnFrame* frame);
  void Draw();

  gfx::CScnFrame* GetRoot() const { return mRoot.get(); }
  // Centre (x, y, z) and radius.
  const GVec4<float>& GetSphere() const { return mSphere; }

  GColor<float> mColour = GColor<float>(0.0f, 0.0f, 1.0f, 1.0f);
  dtl::CRefPtr<gfx::CScnFrame> mRoot;
  GVec4<float> mSphere;
  u32 mShownState = 0;
  u32 mConvention = 0;
  // Handed unchanged to every draw call: clear lets the drawer pick its pass from the colour's alpha.
  bool mDrawFlag = false;
};

// The counted handle the tools hold; an empty one answers 0 or an empty handle and draws nothing.
class gutDebugSkeleton {
 public:
  // The convention table's quarter turns store this value, not the exact root of one half.
  static constexpr float kHalfRoot = 0.707107f;

  gutDebugSkeleton() = default;
  // A new skeleton over the object's frame: blue, shown state 0, convention 0.
  explicit gutDebugSkeleton(const gfxScnObj& object);

  bool IsEmpty() const { return !mSkeleton; }
  CDebugSkeleton* Get() const { return mSkeleton.get(); }
  bool operator==(const gutDebugSkeleton& o) const { return mSkeleton == o.mSkeleton; }

  gfxScnObj GetObject() const;
  u32 GetShownState() const { return mSkeleton ? mSkeleton->mShownState : 0; }
  void SetShownState(u32 state) const {
    if (mSkeleton) mSkeleton->mShownState = state;
  }
  // No range check: callers keep it within the table's rows 0 to 2.
  u32 GetConvention() const { return mSkeleton ? mSkeleton->mConvention : 0; }
  void SetConvention(u32 convention) const {
    if (mSkeleton) mSkeleton->mConvention = convention;
  }
  void Draw() const {
    if (mSkeleton) mSkeleton->Draw();
  }

 private:
  dtl::CRefPtr<CDebugSkeleton> mSkeleton;
};

}  // namespace qoz
