// The property holder and property definitions.
#include "qot/ptable/CPropHolder.h"

#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropDef.h"

namespace qoz {

CPropHolder* CPropHolder::sHolder = nullptr;

CPropHolder::CPropHolder() {
  mInfos.reserve(kReservedDefinitions);
  // Index 0: no property. Entered like any other so that looking the empty pair up finds it.
  AddPropInfo(qot::HashStringNS(), nullptr);
}

CPropHolder::~CPropHolder() {
  mInfos.free_mem();
  for (u32 i = kBucketCount; i-- > 0;) mBuckets[i].free_mem();
}

u16 CPropHolder::FindPropInfo(const qot::HashStringNS& name, const CPropType* type) const {
  const dtl::svector<u16>& bucket = mBuckets[BucketOf(name)];
  for (u16 index : bucket) {
    const TPropInfo& info = mInfos[index];
    if (info.mType == type && info.mName == name) return index;
  }
  return 0;
}

u16 CPropHolder::AddPropInfo(const qot::HashStringNS& name, const CPropType* type) {
  const u32 index = mInfos.size();
  if (index >= kMaxDefinitions) return 0;
  dtl::svector<u16>& bucket = mBuckets[BucketOf(name)];
  if (!bucket.push_back(static_cast<u16>(index))) return 0;
  if (!mInfos.push_back(TPropInfo{name, type})) {
    bucket.pop_back();
    return 0;
  }
  return static_cast<u16>(index);
}

bool CreatePropHolder() {
  if (!CPropHolder::sHolder) CPropHolder::sHolder = cfg::CreateObject<CPropHolder>(0);
  return CPropHolder::sHolder != nullptr;
}

void DestroyPropHolder() {
  CPropHolder* holder = CPropHolder::sHolder;
  CPropHolder::sHolder = nullptr;
  cfg::DestroyObject(0, holder);
}

CPropDef::CPropDef(const qot::HashStringNS& name, const CPropType* type) {
  CPropHolder* mHolder = CPropHolder::Get();
  if (!mHolder) {
    static u8 lIgnoreAll = 0;
    if (!lIgnoreAll)
      qot::dbg::AssertFailed(&lIgnoreAll, 0, 1, 0, "inc/qot/ptable/CPropDef", 137, "mHolder != 0",
                             "Error qot must be initialized");
    return;
  }
  if (!type) return;
  mIndex = mHolder->FindPropInfo(name, type);
  if (!mIndex) mIndex = mHolder->AddPropInfo(name, type);
}

const CPropType* CPropDef::GetType() const {
  const CPropHolder* holder = CPropHolder::Get();
  return holder ? holder->GetType(mIndex) : nullptr;
}

const qot::HashStringNS& CPropDef::GetName() const {
  static const qot::HashStringNS sNone;
  const CPropHolder* holder = CPropHolder::Get();
  return holder ? holder->GetName(mIndex) : sNone;
}

}  // namespace qoz
