#include "Hud/CHUDLayoutProvider.h"

#include <cmath>

#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/EType.h"

namespace qoz::game {

CHUDLayoutProvider::Pair* CHUDLayoutProvider::Find(const qot::HashStringNS& name) {
  for (Pair& p : mEntries)
    if (p.mName == name) return &p;
  return nullptr;
}

CHUDLayoutProvider::Pair* CHUDLayoutProvider::CreateEntry(const qot::HashStringNS& name, bool& created) {
  created = false;
  if (Pair* p = Find(name)) return p;
  if (mEntries.size() >= kMaxEntries) return nullptr;
  Pair fresh;
  fresh.mName = name;
  if (!mEntries.push_back(fresh)) return nullptr;
  created = true;
  return &mEntries.back();
}

bool CHUDLayoutProvider::GetPosition(const qot::HashStringNS& name, GVec2<float>& out) const {
  for (const Pair& p : mEntries) {
    if (p.mName != name) continue;
    out = GVec2<float>(p.mX, p.mY);
    return true;
  }
  return false;
}

void CHUDLayoutProvider::SetPosition(const qot::HashStringNS& name, const GVec2<float>& position) {
  bool created = false;
  Pair* p = CreateEntry(name, created);
  if (!p) return;
  if (!created && p->mX == position.x && p->mY == position.y) return;
  p->mX = position.x;
  p->mY = position.y;
  Touch();
}

bool CHUDLayoutProvider::Load(const resLock& dictionary) {
  if (dictionary.GetType() != res::TYPE_DICT) return true;
  const u32 count = dictionary.GetSize();
  // Saved names are few; a damaged save with more than the cap keeps the first ones. The lookup per
  // name stays linear in the kept entries, so the cap also bounds the work.
  for (u32 i = 0; i < count; ++i) {
    const resLock key = dictionary.DictKey(i);
    const qot::HashStringNS name =
        key.GetType() == res::TYPE_STRING ? qot::HashStringNS(key.GetString()) : key.AsId(qot::HashStringNS());
    if (name.IsEmpty()) continue;
    GVec2<float> value = dictionary.DictVal(i).AsVec2(GVec2<float>(0.0f, 0.0f));
    if (!std::isfinite(value.x) || !std::isfinite(value.y)) value = GVec2<float>(0.0f, 0.0f);
    bool created = false;
    Pair* p = CreateEntry(name, created);
    if (!p) break;
    p->mX = value.x;
    p->mY = value.y;
  }
  return true;
}

void CHUDLayoutProvider::Save(res::CEditResRef& dictionary) {
  if (!dictionary.GetRes()) return;
  for (const Pair& p : mEntries) {
    res::CEditResRef pair = dictionary.GetRes()->NewCell(res::TYPE_ARRAY);
    if (pair.IsEmpty()) return;
    pair.Add(p.mX);
    pair.Add(p.mY);
    dictionary.AddPairCell(p.mName, pair);
  }
}

}  // namespace qoz::game
