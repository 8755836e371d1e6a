// The joint's face in the property inspector: its settings published into a property table, and a
// table's edits applied back.
#include <cmath>

#include "numeric/GPosQuat.h"
#include "phy/CJoint.h"
#include "phy/PhyNames.h"
#include "qot/debug/assert.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/ptable/GNumberInRange.h"
#include "qot/ptable/TEnumerated.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using TPose = GPosQuat<float>;
using qot::GNumberInRange;
using qot::TEnumerated;
using qot::TFlagMask;
using qot::TSequenceTag;

const qot::HashStringConst* const kFeatureNames[30] = {
    &names::kPosX_Limit,      &names::kPosY_Limit,      &names::kPosZ_Limit,      &names::kRotX_Limit,
    &names::kRotY_Limit,      &names::kRotZ_Limit,      &names::kPosX_Elasticity, &names::kPosY_Elasticity,
    &names::kPosZ_Elasticity, &names::kRotX_Elasticity, &names::kRotY_Elasticity, &names::kRotZ_Elasticity,
    &names::kPosX_Damping,    &names::kPosY_Damping,    &names::kPosZ_Damping,    &names::kRotX_Damping,
    &names::kRotY_Damping,    &names::kRotZ_Damping,    &names::kPosX_Motor,      &names::kPosY_Motor,
    &names::kPosZ_Motor,      &names::kRotX_Motor,      &names::kRotY_Motor,      &names::kRotZ_Motor,
    &names::kPosX_Breaking,   &names::kPosY_Breaking,   &names::kPosZ_Breaking,   &names::kRotX_Breaking,
    &names::kRotY_Breaking,   &names::kRotZ_Breaking,
};

const char* const kModeNames[4] = {"Enabled", "Disabled", "EnableOnBreak", "DisableOnBreak"};

TSequenceTag Tag(u32 kind, const char* caption) {
  TSequenceTag tag;
  tag.mNumber = kind;
  tag.mName = qot::HashStringNS(caption);
  return tag;
}

TFlagMask Features(u32 flags) {
  TFlagMask mask;
  mask.mMask = flags;
  for (const qot::HashStringConst* name : kFeatureNames) (void)mask.mNames.push_back(*name);
  return mask;
}

// The position of the pair holding the mode; all bits set when none does.
u32 ModePosition(const TEnumerated& e, s32 mode) {
  for (u32 i = 0; i < e.mItems.size(); ++i)
    if (s32(e.mItems[i].first) == mode) return i;
  return TEnumerated::kNone;
}

TEnumerated Modes(s32 mode) {
  TEnumerated e;
  for (u32 i = 0; i < 4; ++i) (void)e.mItems.push_back(TEnumerated::TItem(i, qot::HashStringNS(kModeNames[i])));
  e.mValue = ModePosition(e, mode);
  return e;
}

// The break threshold as the force (or torque) it stands for. No threshold (-1) shows 0, which
// applied back means no breaking as well.
GNumberInRange<float> BreakValue(float thresholdSq, float step) {
  float value = thresholdSq > 0.0f ? std::sqrt(thresholdSq) / step : 0.0f;
  value = value < 0.0f ? 0.0f : (value > 1000.0f ? 1000.0f : value);
  return GNumberInRange<float>(value, 0.0f, 1000.0f, 0.1f);
}

// A marked entry is applied to the joint; an unmarked one takes the joint's value and is marked.
template <class T, class FApply, class FCurrent>
void Sync(CPropTable& table, const qot::HashStringNS& name, FApply apply, FCurrent current) {
  const int pos = table.Find<T>(name);
  if (pos < 0) return;
  if (table.IsModified(u32(pos))) {
    if (const T* value = table.GetValue<T>(u32(pos))) apply(*value);
  } else if (T* slot = table.GetValueW<T>(u32(pos))) {
    *slot = current();
  }
}

}  // namespace

void CJoint::PublishProperties(CPropTable& t) {
  const float step = GetStep();
  t.AddUnique(names::kBegin_common, Tag(2, "<Common>"), true);
  t.AddUnique(names::kFeatureFlags, Features(mFeatureFlags), true);
  t.AddUnique(names::kCollision_mode, Modes(mCollisionMode), true);
  t.AddUnique(names::kFramePQ, GetFrame(), true);
  t.AddUnique(names::kBegin_flimits, Tag(2, "<Force Limits>"), true);
  t.AddUnique(names::kMaxForce, mMaxLinearImpulse * (1.0f / step), true);
  t.AddUnique(names::kMaxTorque, mMaxAngularImpulse * (1.0f / step), true);
  t.AddUnique(names::kEnd_flimits, Tag(3, "<Force Limits>"), true);
  t.AddUnique(names::kBegin_damping, Tag(2, "<Damping>"), true);
  t.AddUnique(names::kLinearKd, mLinearKd, true);
  t.AddUnique(names::kAngularKd, mAngularKd, true);
  t.AddUnique(names::kEnd_damping, Tag(3, "<Damping>"), true);
  t.AddUnique(names::kBegin_elasticity, Tag(2, "<Elasticity>"), true);
  t.AddUnique(names::kLinearKs, mLinearKs, true);
  t.AddUnique(names::kAngularKs, mAngularKs, true);
  t.AddUnique(names::kTargetPQ, mTargetPQ, true);
  t.AddUnique(names::kEnd_elasticity, Tag(3, "<Elasticity>"), true);
  t.AddUnique(names::kBegin_motor, Tag(2, "<Motor>"), true);
  t.AddUnique(names::kTargetVel, mTargetVel, true);
  t.AddUnique(names::kTargetVelRot, mTargetVelRot, true);
  t.AddUnique(names::kEnd_motor, Tag(3, "<Motor>"), true);
  t.AddUnique(names::kBegin_breaking, Tag(2, "<Breaking>"), true);
  t.AddUnique(names::kBreakForce, BreakValue(mBreakForceSq, step), true);
  t.AddUnique(names::kBreakTorque, BreakValue(mBreakTorqueSq, step), true);
  t.AddUnique(names::kEnd_breaking, Tag(3, "<Breaking>"), true);
  t.AddUnique(names::kEnd_common, Tag(3, "<Common>"), true);
}

void CJoint::ApplyProperties(CPropTable& t) {
  const float step = GetStep();
  Sync<TFlagMask>(
      t, names::kFeatureFlags, [&](const TFlagMask& v) { SetFeatureFlags(v.mMask); },
      [&] { return Features(mFeatureFlags); });
  {
    const int pos = t.Find<TEnumerated>(names::kCollision_mode);
    if (pos >= 0 && t.IsModified(u32(pos))) {
      // The selection comes from an editor: it must name one of the pairs.
      const TEnumerated* v = t.GetValue<TEnumerated>(u32(pos));
      if (v && v->mValue < v->mItems.size()) (void)SetCollisionMode(s32(v->mItems[v->mValue].first));
      else QOZ_ASSERT_MSG(false, "CJoint: the collision mode selection names no pair");
    } else if (pos >= 0) {
      if (TEnumerated* slot = t.GetValueW<TEnumerated>(u32(pos))) {
        const u32 at = ModePosition(*slot, mCollisionMode);
        if (at != TEnumerated::kNone) slot->mValue = at;
      }
    }
  }
  Sync<TPose>(
      t, names::kFramePQ, [&](const TPose& v) { SetFrame(v); }, [&] { return GetFrame(); });
  Sync<V3>(
      t, names::kMaxForce, [&](const V3& v) { mMaxLinearImpulse = v * step; },
      [&] { return mMaxLinearImpulse * (1.0f / step); });
  Sync<V3>(
      t, names::kMaxTorque, [&](const V3& v) { mMaxAngularImpulse = v * step; },
      [&] { return mMaxAngularImpulse * (1.0f / step); });
  const auto stored = [&](const qot::HashStringNS& name, V3& field) {
    Sync<V3>(
        t, name, [&](const V3& v) { field = v; }, [&] { return field; });
  };
  stored(names::kLinearKd, mLinearKd);
  stored(names::kAngularKd, mAngularKd);
  stored(names::kLinearKs, mLinearKs);
  stored(names::kAngularKs, mAngularKs);
  Sync<TPose>(
      t, names::kTargetPQ, [&](const TPose& v) { mTargetPQ = v; }, [&] { return mTargetPQ; });
  stored(names::kTargetVel, mTargetVel);
  stored(names::kTargetVelRot, mTargetVelRot);
  const auto threshold = [&](const qot::HashStringNS& name, float& field) {
    Sync<GNumberInRange<float>>(
        t, name, [&](const GNumberInRange<float>& v) { field = (v.mValue * step) * (v.mValue * step); },
        [&] { return BreakValue(field, step); });
  };
  threshold(names::kBreakForce, mBreakForceSq);
  threshold(names::kBreakTorque, mBreakTorqueSq);
}

}  // namespace qoz::phy
