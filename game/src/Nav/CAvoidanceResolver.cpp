#include "Nav/CAvoidanceResolver.h"

#include <cmath>

#include "qot/dtl/map.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

struct CAvoidanceResolver::TData {
  struct TItem {
    bool mActive = true;
    GVec3<float> mPosition;
    float mRadius = 1.0f;
  };
  // Sorted by key, so every resolve sees the obstacles in the same order on every peer.
  dtl::map<u32, TItem> mItems;
};

namespace {

float Dot(const GVec3<float>& a, const GVec3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

CAvoidanceResolver::CAvoidanceResolver() : mData(cfg::CreateObject<TData>(0)) {}

CAvoidanceResolver::~CAvoidanceResolver() { cfg::DestroyObject(0, mData); }

void CAvoidanceResolver::SetItem(u32 key, const GVec3<float>& position, float radius) {
  TData::TItem& item = mData->mItems[key];
  item.mActive = true;
  item.mPosition = position;
  item.mRadius = radius;
}

void CAvoidanceResolver::SetActive(u32 key, bool active) { mData->mItems[key].mActive = active; }

void CAvoidanceResolver::RemoveItem(u32 key) { mData->mItems.erase(key); }

u32 CAvoidanceResolver::GetItemCount() const { return mData->mItems.size(); }

bool CAvoidanceResolver::GetItem(u32 key, GVec3<float>* position, float* radius, bool* active) const {
  const auto it = mData->mItems.find(key);
  if (it == mData->mItems.end()) return false;
  if (position) *position = it->second.mPosition;
  if (radius) *radius = it->second.mRadius;
  if (active) *active = it->second.mActive;
  return true;
}

GVec3<float> CAvoidanceResolver::Resolve(const GVec3<float>& start, const GVec3<float>& target) const {
  if (start == target) return start;
  GVec3<float> t = target;
  for (const auto& entry : mData->mItems) {
    const TData::TItem& item = entry.second;
    if (!item.mActive) continue;
    if (std::fabs(t.z - item.mPosition.z) > 1.0f) continue;
    // A target right at an obstacle's centre has no side to be pushed to.
    if (t == item.mPosition) continue;
    const GVec3<float> away = t - item.mPosition;
    // On the boundary counts as inside: the target still ends touching the obstacle.
    if (std::sqrt(Dot(away, away)) > item.mRadius) continue;
    // Push out on the side the path passes the obstacle, so the mover goes round rather than back.
    const GVec3<float> seg = t - start;
    const float segLen2 = Dot(seg, seg);
    float s = segLen2 > 0.0f ? Dot(item.mPosition - start, seg) / segLen2 : 0.0f;
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    const GVec3<float> closest = start + seg * s;
    GVec3<float> dir = closest - item.mPosition;
    const float len = std::sqrt(Dot(dir, dir));
    dir = len > 0.0f ? dir / len : GVec3<float>(1.0f, 0.0f, 0.0f);
    t = item.mPosition + dir * item.mRadius;
  }
  return t;
}

}  // namespace qoz::game
