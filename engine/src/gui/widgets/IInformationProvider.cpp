#include "gui/widgets/IInformationProvider.h"

#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"

namespace qoz::gui {

namespace information {
namespace {
CProviderMap* gRegistry = nullptr;
}  // namespace

u32 CProviderMap::LowerBound(const qot::HashStringNS& name) const {
  u32 lo = 0, hi = mEntries.size();
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (mEntries[mid].mName < name) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

s32 CProviderMap::Insert(const qot::HashStringNS& name, IInformationProvider* provider, bool& inserted) {
  inserted = false;
  const u32 at = LowerBound(name);
  if (at < mEntries.size() && mEntries[at].mName == name) return s32(at);
  TEntry entry;
  entry.mName = name;
  entry.mProvider = provider;
  if (!mEntries.insert(mEntries.begin() + at, entry)) return -1;
  inserted = true;
  return s32(at);
}

IInformationProvider** CProviderMap::Entry(const qot::HashStringNS& name) {
  bool inserted = false;
  const s32 at = Insert(name, nullptr, inserted);
  return at < 0 ? nullptr : &mEntries[u32(at)].mProvider;
}

void Register(const qot::HashStringNS& name, IInformationProvider* provider) {
  if (!gRegistry) gRegistry = cfg::CreateObject<CProviderMap>(0);
  if (!gRegistry) return;
  if (IInformationProvider** slot = gRegistry->Entry(name)) *slot = provider;
}

void Unregister(const IInformationProvider* provider) {
  if (!gRegistry || !provider) return;
  for (u32 i = 0; i < gRegistry->Size(); ++i)
    if (gRegistry->At(i).mProvider == provider) gRegistry->At(i).mProvider = nullptr;
}

IInformationProvider* Find(const qot::HashStringNS& name) {
  if (!gRegistry) return nullptr;
  IInformationProvider** slot = gRegistry->Entry(name);
  return slot ? *slot : nullptr;
}

void MarkChanged(IInformationProvider* provider) {
  if (provider) provider->MarkChanged();
}

void MarkAllChanged() {
  if (!gRegistry) return;
  for (u32 i = 0; i < gRegistry->Size(); ++i) MarkChanged(gRegistry->At(i).mProvider);
}

s32 GetEntryCount() { return gRegistry ? s32(gRegistry->Size()) : -1; }

void ReleaseProviders() {
  if (!gRegistry) return;
  gRegistry->FreeMemory();
  cfg::DestroyObject(0, gRegistry);
  gRegistry = nullptr;
}

}  // namespace information

IInformationProvider::~IInformationProvider() { information::Unregister(this); }

void IInformationProvider::MarkChanged() {
  // At least one step on: a change in the same millisecond as a view's last look is still seen.
  const u32 now = u32(sal::GetTimeMs());
  mStamp = now > mStamp ? now : mStamp + 1;
}

}  // namespace qoz::gui
