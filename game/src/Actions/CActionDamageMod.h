#pragma once
// "damage_mod": the entity's share of every damage's reduction and amplification, chosen by the
// weapon's tags. The victim's life support asks on "Entities" (TMsgApplyDamageMod); every running
// modifier adds what applies to it: reductions add up, amplifications add their excess over 1.
#include "Actions/CAction.h"
#include "Entities/ComponentMessages.h"
#include "Game/CTagList.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

class CStatsTable;

struct TDamageMod {
  enum EKind : s32 { KIND_REDUCTION = 0, KIND_AMPLIFICATION = 1 };
  enum ETarget : s32 { TARGET_EMITTED = 0, TARGET_RECEIVED = 1 };
  s32 mType = -1;
  CTagList mTags;
  float mValue = -1.0f;
  u32 mStat = 0xFFFFFFFFu;
  s32 mKind = -1;
  s32 mTarget = -1;

  // False as soon as a rule fails (the entry is dropped).
  bool Load(const resLock& value);
  // Whether damage from the entity description of that index is selected.
  bool Apply(s32 sourceIndex) const;
};

class CActionInfoDamageMod : public CActionInfo {
 public:
  // Succeeds when at least one modifier of "modifiers" survived.
  bool Load(const char* name, const resLock& value) override;
  // The sum of this entity's modifiers that apply to the question; stats may be null.
  float GetModifier(u32 ownEntityId, const TMsgApplyDamageMod* msg, const CStatsTable* stats) const;
  u32 GetModifierCount() const { return mModifiers.size(); }

 private:
  dtl::vector<TDamageMod> mModifiers;
};

class CActionDamageMod : public CAction {
 public:
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;
};

}  // namespace qoz::game
