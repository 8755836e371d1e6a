#pragma once
// What one playable level is made of, read from the "level" dictionary of its location: the files of
// its scene, physics, navigation and placed entities, the components to create, the effects files,
// fog, bloom and shadow, the default camera, the "init" and "start" trigger lists, the HUD layout and
// the visual class given to its entities. Sections under "profiles", named after device profiles,
// are read before the description's own keys, so the own keys win.
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

class CLocationDesc;

class CLevelDesc {
 public:
  using TName = qot::HashStringNS;

  enum EFileIndex : u32 {
    kFileScene = 0,
    kFileNavMesh = 1,
    kFileNavMeshLinks = 2,
    kFilePhysics = 3,
    kFileCameraPhysics = 4,
    kFileEntities = 5,
    kFileMaxscript = 6,
    kFileMinimap = 7,
    kFileCount = 8,
  };

  // The level components a description asks for ("modules").
  enum EFlags : u32 {
    kFlagFxManager = 0x1,
    kFlagMatchController = 0x2,
    kFlagNavMesh = 0x4,
    kFlagHud = 0x10,
    kFlagsDefault = 0x1F,
  };

  struct TData {
    resFileId mFiles[kFileCount];
    dtl::vector<resFileId> mEffects;
    dtl::vector<TName> mInitTriggers;
    dtl::vector<TName> mStartTriggers;
    float mMinimapScale = 0.0f;
    GVec2<float> mMinimapOrigin{0.0f, 0.0f};
    bool mFogEnabled = false;
    resFileId mFogMap;
    float mFogHeightNear = 0.0f;
    float mFogDepthNear = 0.0f;
    float mFogHeightScale = 100.0f;
    float mFogDepthFar = 100.0f;
    bool mBloomEnabled = false;
    float mBloomIntensity = 0.0f;
    float mBloomThreshold = 0.0f;
    TName mDefaultCamera;
    resFileId mHud;
    bool mShadow = false;
    bool mAdjustEntryPortals = true;
    float mRgbScale = 0.0f;
    TName mVisualClass;
  };

  explicit CLevelDesc(CLocationDesc* owner);
  ~CLevelDesc();
  CLevelDesc(const CLevelDesc&) = delete;
  CLevelDesc& operator=(const CLevelDesc&) = delete;

  // False for an empty or non-dictionary node and for a device section that fails; the owner then
  // destroys the description. Numbers that are not finite keep the value they would replace.
  bool Load(const resLock& lock, bool isSection);

  CLocationDesc* GetOwner() const { return mOwner; }
  u32 GetFlags() const { return mFlags; }
  bool HasFlag(u32 flag) const { return (mFlags & flag) != 0; }

  // An empty file id for an index of 8 or more.
  resFileId GetFileId(u32 index) const;
  u32 GetEffectsFileCount() const { return mData.mEffects.size(); }
  // An empty file id outside the list.
  resFileId GetEffectsFileId(u32 index) const;
  // The owner location's name; empty without an owner.
  TName GetName() const;
  const TData& GetData() const { return mData; }
  const dtl::vector<TName>& GetInitTriggers() const { return mData.mInitTriggers; }
  const dtl::vector<TName>& GetStartTriggers() const { return mData.mStartTriggers; }
  const resFileId& GetHudFileId() const { return mData.mHud; }
  const TName& GetDefaultCamera() const { return mData.mDefaultCamera; }
  // Null when there is none.
  const char* GetVisualClass() const;

 private:
  bool LoadSections(const resLock& profiles);

  TData mData;
  CLocationDesc* mOwner;
  u32 mFlags = kFlagsDefault;
};

}  // namespace qoz::game
