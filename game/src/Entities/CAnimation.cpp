#include "Entities/CAnimation.h"

#include <cmath>

#include "Data/GameMath.h"
#include "anm/CRootPlayer.h"
#include "anm/PlayClock.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/clock.h"

namespace qoz::game {

namespace {

// A variant picked this recently is passed over while others are free.
constexpr u64 kRepeatWindowMs = 1000;

float RootDistance(const anm::CAnimResRef& resource) {
  if (!resource.IsValid()) return 0.0f;
  anm::TPlayParams params;
  params.start = 0.0f;
  params.speed = 1.0f;
  params.loop = 1;
  params.fractional = 1;
  params.mirror = 0;
  anm::CRootPlayerRef player = anm::CreateRootPlayer(resource, params);
  anm::CRootPlayer* root = player.Get();
  if (!root) return 0.0f;
  anm::TPlayClock& clock = root->GetState()->clock;
  clock.SetTime(0);
  const GVec3<float> start = root->GetRootTransform().position;
  clock.SetTime(clock.GetLength());
  const GVec3<float> end = root->GetRootTransform().position;
  const float dx = end.x - start.x, dy = end.y - start.y, dz = end.z - start.z;
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  return std::isfinite(distance) ? distance : 0.0f;
}

}  // namespace

// ---- CAnimation ----

CAnimation::CAnimation() : mAnimData(cfg::CreateObject<TData>(0)) {}

CAnimation::~CAnimation() { cfg::DestroyObject(0, mAnimData); }

bool CAnimation::Init(CAnimationData* owner, const resFileId& file) {
  mOwner = owner;
  if (!owner || !mAnimData) return false;
  if (!file.IsEmpty()) {
    mAnimData->mFile = file;
    mAnimData->mResource = anm::LoadAnimRes(file);
    if (!mAnimData->mResource.IsValid()) return false;
  }
  rootDistance = RootDistance(mAnimData->mResource);
  return true;
}

s32 CAnimation::GetLength() const {
  if (!mAnimData || !mAnimData->mResource.IsValid()) return -1;
  return anm::ToInt(s64(mAnimData->mResource.GetLength()));
}

const anm::CAnimResRef& CAnimation::GetResource() const {
  static const anm::CAnimResRef kNone;
  return mAnimData ? mAnimData->mResource : kNone;
}

void CAnimation::SetResource(const anm::CAnimResRef& resource) {
  if (mAnimData) mAnimData->mResource = resource;
}

const char* CAnimation::GetName() const { return mOwner ? mOwner->GetName() : nullptr; }
bool CAnimation::IsLooping() const { return mOwner && mOwner->IsLooping(); }
bool CAnimation::IsBlend() const { return mOwner && mOwner->IsBlend(); }
bool CAnimation::IsNotKeep() const { return mOwner && mOwner->IsNotKeep(); }

// ---- CAnimationData ----

CAnimationData::CAnimationData() : mVariantData(cfg::CreateObject<TData>(0)) {}

CAnimationData::~CAnimationData() {
  if (!mVariantData) return;
  for (TVariant& variant : mVariantData->mVariants) cfg::DestroyObject(0, variant.mAnimation);
  cfg::DestroyObject(0, mVariantData);
}

CAnimation* CAnimationData::GetVariant(u32 index) const {
  return index < GetVariantCount() ? mVariantData->mVariants[index].mAnimation : nullptr;
}

bool CAnimationData::Init(const char* name, const dtl::svector<resFileId>& files, u32 flags, const resLock& entry) {
  mName = name;
  if (!mVariantData) return true;
  mVariantData->mFlags = flags;
  if (entry.GetType() == res::TYPE_DICT && entry.DictFind("loop").AsBool(false)) mVariantData->mFlags |= kFlagLoop;
  for (const resFileId& file : files) {
    CAnimation* animation = cfg::CreateObject<CAnimation>(0);
    if (!animation) continue;
    TVariant variant;
    variant.mAnimation = animation;
    if (animation->Init(this, file) && mVariantData->mVariants.push_back(variant)) continue;
    cfg::DestroyObject(0, animation);
    QOZ_ASSERT_MSG(false, "animation \"%s\": the variant \"%s\" does not load as an animation and is left out",
                   name ? name : "", file.GetFullPath());
  }
  mVariantData->mCandidates.reserve(mVariantData->mVariants.size());
  return true;
}

CAnimation* CAnimationData::Pick() {
  if (!mVariantData) return nullptr;
  TData& d = *mVariantData;
  const u64 now = sal::GetTimeMs();
  const bool seq = d.mFlags & kFlagSeq;
  d.mCandidates.clear();
  for (u32 i = 0; i < d.mVariants.size(); ++i) {
    const u64 last = d.mVariants[i].mLastPick;
    if (seq || (last <= now && now - last >= kRepeatWindowMs)) d.mCandidates.push_back(i);
  }
  const u32 count = d.mCandidates.size();
  if (count > 0 && seq) {
    if (d.mNext < 0 || u32(d.mNext) >= count) d.mNext = 0;
    CAnimation* picked = d.mVariants[d.mCandidates[u32(d.mNext)]].mAnimation;
    if (u32(++d.mNext) >= count) d.mNext = 0;
    return picked;
  }
  if (count > 0) {
    TVariant& picked = d.mVariants[d.mCandidates[u32(RandomInt(0, s32(count) - 1))]];
    picked.mLastPick = now;
    return picked.mAnimation;
  }
  // Every variant played within the last second: any of them.
  if (d.mVariants.empty()) return nullptr;
  TVariant& picked = d.mVariants[u32(RandomInt(0, s32(d.mVariants.size()) - 1))];
  picked.mLastPick = now;
  return picked.mAnimation;
}

}  // namespace qoz::game
