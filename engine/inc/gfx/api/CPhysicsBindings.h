#pragma once
// The physics entities of a scene object: a group of rigid bodies, geometries and particle systems
// loaded from a physics resource, each bound to a node of the object. Per tick the bound nodes push
// their entities, the universe steps, and the entities pull their nodes. The object makes its
// bindings on first request and runs them from its update.
#include "gfx/api/CScnFrame.h"
#include "numeric/GPosQuat.h"
#include "phy/phyCRS.h"
#include "phy/phyEntity.h"
#include "phy/phyGroup.h"
#include "phy/phyUniverse.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::gfx {

class CScnFrame;
class CScnObj;

class CPhysicsBindings : public dtl::CRefCount {
 public:
  // One physics entity and the node it moves or follows.
  class IBinding {
   public:
    explicit IBinding(CScnFrame* target);
    virtual ~IBinding();
    virtual void PushNow() { Push(0.0f); }
    virtual void PullNow() { Pull(0.0f); }
    // Moves the entity to the node over the seconds.
    virtual void Push(float seconds) = 0;
    // Moves the node to the entity.
    virtual void Pull(float seconds) = 0;
    virtual phyEntity GetEntity() const = 0;
    // Scales the entity about the reference node by factor over the scale it had; false when the
    // entity does not scale.
    virtual bool SetScale(float factor, CScnFrame* reference) = 0;
    CScnFrame* GetTarget() const { return mTarget; }
    // A binding of the owner itself does not hold it: the owner holds its bindings.
    void LetGoOfOwner(const CScnFrame* owner) {
      if (mTarget == owner) mHeld.reset();
    }

   protected:
    CScnFrame* mTarget;
    dtl::CRefPtr<CScnFrame> mHeld;
  };

  // Kinds of CreateBindings' mask.
  enum EKinds : u32 { kKindGeoms = 1, kKindParticles = 2, kKindRigids = 8 };
  // Flags of a binding: pulled each tick (1), pushed each tick (2).
  enum EFlags : u32 { kFlagPull = 1, kFlagPush = 2 };
  // The flags of a candidate from the entity's name and the entity; 0 skips it.
  using TFilter = dtl::delegate<int(qot::HashStringNS, phyEntity)>;

  explicit CPhysicsBindings(CScnObj* owner);
  ~CPhysicsBindings() override;
  CPhysicsBindings(const CPhysicsBindings&) = delete;
  CPhysicsBindings& operator=(const CPhysicsBindings&) = delete;

  void SetUniverse(const phyUniverse& universe, bool owns);
  const phyUniverse& GetUniverse() const { return mUniverse; }
  const phyGroup& GetGroup() const { return mGroup; }
  // The rigid system handed to the groups loaded from now on.
  void SetRigidSystem(const phyCRS& system, bool owns);
  void SetOptions(bool stepUniverse, bool push, bool pull);
  void SetEnabled(bool enabled) { mEnabled = enabled; }
  bool IsEnabled() const { return mEnabled; }

  // Loads the resource's entities of the kinds of the mask (31 every kind) into a new group named
  // after the owner; answers the group's entity count (0 without a "Scene" or a universe).
  u32 Load(const resLock& resource, u32 kindMask);
  // Binds the described entities of the mask to their nodes, each with the default flags; answers
  // the number made.
  u32 CreateBindings(u32 kindMask, u32 defaultFlags);
  u32 CreateBindings(u32 kindMask, u32 defaultFlags, const TFilter& filter);
  // Pushes every pushed binding now, then pulls every pulled one.
  void Sync();
  // The node of the first binding of that entity, or null.
  CScnFrame* FindFrameOfEntity(const phyEntity& entity) const;
  bool SetScale(float factor);
  // The owner's per-tick work (elapsed 1 ms or more): push, step, pull, as the options say.
  void Update(s32 elapsedMs);
  void PushFrames(float seconds);
  void StepUniverse(float seconds);
  void PullFrames(float seconds);
  // Destroys every binding and deactivates the group.
  void Clear();

  u32 GetBindingCount() const { return mAll.size(); }
  IBinding* GetBinding(u32 index) const { return index < mAll.size() ? mAll[index] : nullptr; }
  u32 GetPushCount() const { return mPush.size(); }
  u32 GetPullCount() const { return mPull.size(); }
  CScnObj* GetOwner() const { return mOwner; }
  // The object lets go of its bindings: they bind nothing from then on.
  void ForgetOwner();

 private:
  IBinding* MakeBinding(const qot::HashStringNS& entityName, const resLock& description, u32 kindMask);
  void SetGroupActive(bool active);

  resRef mResource;
  CScnObj* mOwner;
  phyUniverse mUniverse;
  phyGroup mGroup;
  phyCRS mRigidSystem;
  bool mOwnsUniverse = false;
  bool mOwnsGroup = false;
  bool mOwnsRigidSystem = false;
  bool mStepUniverse = false;
  bool mPushOn = false;
  bool mPullOn = false;
  bool mEnabled = true;
  float mScale = 1.0f;
  dtl::vector<IBinding*> mAll;
  dtl::vector<IBinding*> mPush;
  dtl::vector<IBinding*> mPull;
};

// The entity-to-node offset of a binding description: identity when absent; false when the value is
// not exactly seven finite floats with a rotation of non-zero length (the rotation comes back
// normalised).
bool ReadBindingOffset(const resLock& description, GPosQuat<float>& out);
// Scales a rigid body's shape, mass and inertia by `ratio`, and its position about the centre; false
// for a body that is gone, a shape that does not scale, or a ratio that is not finite and positive.
bool ScaleRigidEntity(const phyEntity& body, float ratio, const GVec3<float>& centre);

}  // namespace qoz::gfx
