#pragma once
// One entry of an animation table: CAnimationData holds the interchangeable variants of one
// animation in one animation mode, with the entry's options, and picks which variant plays (at
// random while avoiding repeats within a second, or in a fixed rotation). CAnimation is one
// playable variant: its animation resource and the distance its root travels; it is also the
// handle sent to the presentation, and actions make their own outside any table.
#include "anm/CAnimRes.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

class CAnimationData;

class CAnimation {
 public:
  struct TData {
    resFileId mFile;
    anm::CAnimResRef mResource;
  };

  CAnimation();
  ~CAnimation();
  CAnimation(const CAnimation&) = delete;
  CAnimation& operator=(const CAnimation&) = delete;

  // False without an owner or when a non-empty file does not load as an animation. An empty file
  // is a variant that plays nothing.
  bool Init(CAnimationData* owner, const resFileId& file);
  // Milliseconds; -1 without a resource.
  s32 GetLength() const;
  const anm::CAnimResRef& GetResource() const;
  void SetResource(const anm::CAnimResRef& resource);
  // Null without an owner.
  const char* GetName() const;
  bool IsLooping() const;
  bool IsBlend() const;
  // True when the owner's keep option is off; false without an owner.
  bool IsNotKeep() const;
  CAnimationData* GetOwner() const { return mOwner; }

  // World units between the root's position at the start and at the end.
  float rootDistance = 0.0f;

 private:
  CAnimationData* mOwner = nullptr;
  TData* mAnimData = nullptr;
};

class CAnimationData {
 public:
  enum : u32 {
    kFlagLoop = 1u << 0,
    kFlagBlend = 1u << 1,
    kFlagSeq = 1u << 2,
    kFlagKeep = 1u << 3,
  };
  // A variant and the clock time in milliseconds it was last picked (0: never).
  struct TVariant {
    CAnimation* mAnimation = nullptr;
    u64 mLastPick = 0;
  };
  struct TData {
    // In the order the files were given: the rotation and a seeded pick follow it.
    dtl::vector<TVariant> mVariants;
    dtl::svector<u32> mCandidates;  // scratch for Pick, reserved to the variant count
    u32 mFlags = 0;
    s32 mNext = 0;
  };

  CAnimationData();
  ~CAnimationData();
  CAnimationData(const CAnimationData&) = delete;
  CAnimationData& operator=(const CAnimationData&) = delete;

  // Files that do not load are left out; succeeds with no variant at all. The entry's "loop" sets
  // the loop option. The name text is kept by the caller.
  bool Init(const char* name, const dtl::svector<resFileId>& files, u32 flags, const resLock& entry);
  // Null without variants.
  CAnimation* Pick();

  const char* GetName() const { return mName; }
  u32 GetVariantCount() const { return mVariantData ? mVariantData->mVariants.size() : 0; }
  CAnimation* GetVariant(u32 index) const;
  u32 GetFlags() const { return mVariantData ? mVariantData->mFlags : 0; }
  bool IsLooping() const { return GetFlags() & kFlagLoop; }
  bool IsBlend() const { return GetFlags() & kFlagBlend; }
  bool IsNotKeep() const { return !(GetFlags() & kFlagKeep); }

 private:
  const char* mName = nullptr;
  TData* mVariantData = nullptr;
};

}  // namespace qoz::game
