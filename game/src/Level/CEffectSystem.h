#pragma once
// The effects of a level: descriptions read by name from effects files (each a set of parts: a
// particle system, an animated object, delayed child effects, a tracer and a sound; overridable per
// entity type and per language), and the running instances of those parts. Effects are launched at a
// position and direction for an owner, advance by a fixed step per level tick, and are cancelled or
// moved by the id their launch returned. Everything here runs on the game thread from the effects
// manager's handlers.
#include "Entities/CEntity.h"
#include "Game/CComponentContainer.h"
#include "Game/WeakPtr.h"
#include "gfx/api/Handles.h"
#include "numeric/GVec.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "snd/snd.h"

namespace qoz::game {

class CEntity;
class CLevel;

using TEffectName = qot::HashStringNS;

struct TParticleSystemDesc {
  resFileId mFile;
  u32 mTime = 0;         // ms
  gfxScnObj mPrototype;  // keeps the particle resource while the description lives
  TEffectName mAttachNode;
  GVec3<float> mAttachOffset;
  bool mSoftlink = false;
  bool mHasDirection = false;
  GVec3<float> mDirection;
};

struct TAnimatedObjectDesc {
  enum EAttract : s32 { kAttractNone = 0, kAttractAngular = 1, kAttractOther = 3 };
  resFileId mObject;
  resFileId mAnimation;
  u32 mTime = 0;
  gfxScnObj mPrototype;
  TEffectName mAttachNode;
  GVec3<float> mAttachOffset;
  bool mSoftlink = false;
  bool mLinkRotation = false;
  bool mUseTargetDummy = false;
  bool mForceRestart = false;
  bool mRemoveWithEntity = false;
  s32 mInstancesPerEntity = -1;
  s32 mMaxGlobalInstances = -1;
  s32 mAttractMode = kAttractNone;
  float mEndDistance = 0.5f;
  TEffectName mAttractNode;
  float mRotSpeed = 1.0f;
  bool mEntityObjectMode = false;
  // An animation that does not read is said once per description, not at every launch.
  mutable bool mAnimationReported = false;
};

struct TChildsDesc {
  struct TChild {
    TEffectName mName;
    u32 mDelay = 0;  // ms
  };
  dtl::vector<TChild> mChildren;
  u32 mLongestDelay = 0;
};

struct TTraceDesc {
  resFileId mFile;
  u32 mTime = 0;           // ms, written as such in the file
  gfxScnObj mTraceObject;  // shared per trace file; set when the traces are prepared
};

struct TSoundDesc {
  dtl::vector<resFileId> mFiles;
  dtl::map<s32, TEffectName> mTags;  // by owner entity type, -1 any
  bool mLoop = false;
  bool mCancellable = false;
  float mVolume = 1.0f;
  float mOffset = 0.0f;
};

struct TEffectDesc : CComponentContainer {
  TEffectName mName;
  u32 mTime = 0;  // ms; kept, read by nothing
};

class CEffectSystem {
 public:
  using TDescMap = dtl::map<TEffectName, TEffectDesc*>;
  // A child effect launching children of its own can grow the childs list without end; a level
  // keeps at most this many effects of each part kind alive, further launches of that part are
  // dropped (the effect id is still handed out).
  static constexpr u32 kMaxInstancesPerKind = 4096;
  // A per-type table's entity types: 0 to 11, and -1 for no or an unknown type.
  static constexpr s32 kAnyType = -1;

  struct TParticleSystemInstance {
    s32 mId = -1;
    const TParticleSystemDesc* mPart = nullptr;
    gfxScnObj mObject;
    u32 mRemaining = 0;
    WeakPtr<CEntity> mOwner;
  };
  struct TAnimatedObjectInstance {
    s32 mId = -1;
    const TAnimatedObjectDesc* mPart = nullptr;
    gfxScnObj mObject;
    gfxScnFrame mTargetDummy;
    u32 mRemaining = 0;
    WeakPtr<CEntity> mOwner;
    u32 mStartTime = 0;
    bool mPositionKnown = false;
    GVec3<float> mPosition;
  };
  struct TChildsInstance {
    s32 mId = -1;
    const TChildsDesc* mPart = nullptr;
    u32 mElapsed = 0;
    u32 mRemaining = 0;
    GVec3<float> mPosition;
    GVec3<float> mDirection;
    s32 mEntityType = -1;
    WeakPtr<CEntity> mOwner;
    dtl::vector<TEffectName> mDue;
  };
  struct TTraceInstance {
    const TTraceDesc* mPart = nullptr;
    u32 mRemaining = 0;
    s32 mTrace = -1;
    s32 mId = -1;
  };
  struct TSoundInstance {
    s32 mId = -1;
    const TSoundDesc* mPart = nullptr;
    GVec3<float> mPosition;
    sndSound mSound;  // filled by the game's sound module; empty without it or without files
  };

  // The effect group is the scene's group of that name, taken from the application's scene or the
  // level's (effects launched before there is a scene time out and launch their children without
  // anything to show).
  CEffectSystem(CLevel* level, const TEffectName& groupName);
  ~CEffectSystem();
  CEffectSystem(const CEffectSystem&) = delete;
  CEffectSystem& operator=(const CEffectSystem&) = delete;

  // Reads one effects file into the descriptions; false when it does not open or its root is not a
  // dictionary (nothing is stored then).
  bool Load(const resFileId& file);
  // The same from a locked root.
  bool LoadRoot(const resLock& root);
  const TEffectDesc* FindDesc(const TEffectName& name, s32 entityType) const;
  void PrepareTraces();
  void UnloadAll();

  s32 LaunchByName(const TEffectName& name, const GVec3<float>& position, const GVec3<float>& direction,
                   s32 entityType);
  s32 Launch(const TEffectDesc* desc, const GVec3<float>& position, const GVec3<float>& direction, s32 entityType);
  void Update(u32 stepMs);
  void Cancel(s32 id);
  bool UpdateEffect(s32 id, const GVec3<float>& position, CEntity* owner, bool restart);

  // Call-scoped context of a launch: set, launch, clear.
  void SetCurrentOwner(CEntity* owner) { mCurrentOwner = owner; }
  CEntity* GetCurrentOwner() const { return mCurrentOwner.Get(); }
  void SetAttachFrame(const gfxScnFrame* frame) { mAttachFrame = frame; }
  void SetLocalPlayer(CEntity* player) { mLocalPlayer = player; }
  CEntity* GetLocalPlayer() const { return mLocalPlayer.Get(); }

  // For tests and tools.
  const TDescMap& GetGlobalDescs() const { return mGlobal; }
  const TDescMap* GetClassDescs(s32 entityType) const;
  u32 GetDescCount() const;
  s32 GetNextId() const { return mNextId; }
  const dtl::vector<TParticleSystemInstance>& GetParticleSystems() const { return mParticleSystems; }
  const dtl::vector<TAnimatedObjectInstance>& GetAnimatedObjects() const { return mAnimatedObjects; }
  const dtl::vector<TChildsInstance>& GetChilds() const { return mChilds; }
  const dtl::vector<TTraceInstance>& GetTraces() const { return mTraces; }
  const dtl::vector<TSoundInstance>& GetSounds() const { return mSounds; }
  const gfxScnGrp& GetGroup() const { return mGroup; }
  // The group, looked for again while there is none.
  const gfxScnGrp& EffectGroup();

 private:
  TEffectDesc* ReadDesc(const TEffectName& name, const resLock& entry);
  // Stores the description under the name, deleting one it replaces.
  static void Store(TDescMap& map, const TEffectName& name, TEffectDesc* desc);
  static void DeleteDesc(TEffectDesc* desc);
  static void DeleteAll(TDescMap& map);

  void LaunchParticleSystem(s32 id, const TEffectName& name, const TParticleSystemDesc* part,
                            const GVec3<float>& position, const GVec3<float>& direction, CEntity* owner);
  void LaunchAnimatedObject(s32 id, const TAnimatedObjectDesc* part, const GVec3<float>& position, CEntity* owner);
  void LaunchSound(s32 id, const TSoundDesc* part, const GVec3<float>& position, s32 entityType);
  bool LimitsApply(const TAnimatedObjectDesc* part, const CEntity* owner) const;
  void AttachAnimatedObject(TAnimatedObjectInstance& instance, CEntity* owner);
  void Attract(TAnimatedObjectInstance& instance, u32 dt);
  // Takes the object out of the scene and out of its owner's presentation links.
  static void Release(const gfxScnObj& object, bool linkedToOwner, CEntity* owner);

  CLevel* mLevel;
  WeakPtr<CEntity> mCurrentOwner;
  WeakPtr<CEntity> mLocalPlayer;
  const gfxScnFrame* mAttachFrame = nullptr;
  s32 mNextId = 0;
  gfxScene mScene;
  gfxScnGrp mGroup;
  TEffectName mGroupName;
  dtl::map<TEffectName, gfxScnObj> mTraceObjects;  // by the trace file's full path
  dtl::vector<TParticleSystemInstance> mParticleSystems;
  dtl::vector<TAnimatedObjectInstance> mAnimatedObjects;
  dtl::vector<TChildsInstance> mChilds;
  dtl::vector<TTraceInstance> mTraces;
  dtl::vector<TSoundInstance> mSounds;
  TDescMap mGlobal;
  dtl::map<s32, TDescMap> mClass;
};

}  // namespace qoz::game
