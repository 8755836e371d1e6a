#include "Game/CTagList.h"

#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/resLock.h"

namespace qoz::game {

CTagList::CTagList() : mTags(cfg::CreateObject<TTags>(0)) {}

CTagList::CTagList(const CTagList& other) : CTagList() { other.CopyTo(this); }

CTagList::~CTagList() { cfg::DestroyObject(0, mTags); }

CTagList& CTagList::operator=(const CTagList& other) {
  if (!mTags) mTags = cfg::CreateObject<TTags>(0);
  if (this != &other) other.CopyTo(this);
  return *this;
}

void CTagList::CopyTo(CTagList* destination) const {
  if (!mTags || !destination || !destination->mTags || destination == this) return;
  destination->Clear();
  destination->mTags->reserve(mTags->size());
  for (const TTag& tag : *mTags) destination->Add(tag);
}

int CTagList::Load(const resLock& lock) {
  if (lock.IsEmpty()) return 0;
  Clear();
  const TTag none;
  if (lock.GetType() == res::TYPE_ARRAY) {
    const u32 count = lock.GetSize();
    if (mTags) mTags->reserve(count);
    for (u32 i = 0; i < count; ++i) Add(lock.Item(i).AsId(none));
  } else {
    Add(lock.AsId(none));
  }
  return 1;
}

void CTagList::Add(const TTag& tag) {
  if (mTags && !Contains(tag)) mTags->push_back(tag);
}

bool CTagList::Contains(const TTag& tag) const { return mTags && mTags->contains(tag); }

u32 CTagList::GetCount() const { return mTags ? mTags->size() : 0; }

CTagList::TTag CTagList::GetTag(u32 index) const { return index < GetCount() ? (*mTags)[index] : TTag(); }

void CTagList::Clear() {
  if (mTags) mTags->clear();
}

bool CTagList::operator==(const CTagList& other) const {
  if (!mTags || !other.mTags || mTags->size() != other.mTags->size()) return false;
  for (const TTag& tag : *mTags)
    if (!other.Contains(tag)) return false;
  return true;
}

bool CTagList::ContainsAll(const CTagList* other) const {
  if (!other) return false;
  if (!other->mTags) return true;
  for (const TTag& tag : *other->mTags)
    if (!Contains(tag)) return false;
  return true;
}

}  // namespace qoz::game
