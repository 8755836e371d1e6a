#include "gui/widgets/IInformationProvider.h"

#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"

namespace qoz::gui {

namespace information {
namespace {
CProviderMap* gRegistry = nullptr;
u32 gGeneration = 0;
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

CProviderMap::TEntry* CProviderMap::FindEntry(const qot::HashStringNS& name) {
  const u32 at = LowerBound(name);
  return at < mEntries.size() && mEntries[at].mName == name ? &mEntries[at] : nullptr;
}

bool CProviderMap::HoldsAnyProvider() const {
  for (const TEntry& e : mEntries)
    if (e.mProvider) return true;
  return false;
}

}  // namespace information

using information::CProviderMap;
using information::gGeneration;
using information::gRegistry;

IInformationProvider::~IInformationProvider() { Unregister(this); }

void IInformationProvider::MarkChanged() {
  // At least one step on: a change in the same millisecond as a view's last look is still seen.
  const u32 now = u32(sal::GetTimeMs());
  mStamp = now > mStamp ? now : mStamp + 1;
}

void IInformationProvider::Register(const TKey& name, IInformationProvider* provider) {
  if (!gRegistry) gRegistry = cfg::CreateObject<CProviderMap>(0);
  if (!gRegistry) return;
  if (IInformationProvider** slot = gRegistry->Entry(name)) *slot = provider;
}

IInformationProvider* IInformationProvider::Find(const TKey& name) {
  if (!gRegistry) return nullptr;
  IInformationProvider** slot = gRegistry->Entry(name);
  return slot ? *slot : nullptr;
}

void IInformationProvider::Unregister(IInformationProvider* provider) {
  if (!provider) return;
  // Views keep providers by name; the move tells those that also remember an address to forget it.
  ++gGeneration;
  if (!gRegistry) return;
  // Every entry goes, not only the first: a provider entered under two names and then destroyed
  // would otherwise stay reachable through the second.
  bool found = false;
  for (u32 i = gRegistry->Size(); i-- > 0;) {
    if (gRegistry->At(i).mProvider != provider) continue;
    gRegistry->EraseAt(i);
    found = true;
  }
  if (found) provider->OnUnregister();
  ReleaseRegistryIfEmpty();
}

IInformationProvider* IInformationProvider::UnregisterByName(const TKey& name) {
  if (!gRegistry) return nullptr;
  CProviderMap::TEntry* entry = gRegistry->FindEntry(name);
  IInformationProvider* provider = entry ? entry->mProvider : nullptr;
  if (entry) gRegistry->EraseAt(u32(entry - &gRegistry->At(0)));
  ReleaseRegistryIfEmpty();
  if (!provider) return nullptr;
  provider->OnUnregister();
  ++gGeneration;
  return provider;
}

void IInformationProvider::MarkChanged(IInformationProvider* provider) {
  if (provider) provider->MarkChanged();
}

void IInformationProvider::MarkAllChanged() {
  if (!gRegistry) return;
  for (u32 i = 0; i < gRegistry->Size(); ++i) MarkChanged(gRegistry->At(i).mProvider);
}

void IInformationProvider::ReleaseRegistryIfEmpty() {
  if (gRegistry && !gRegistry->HoldsAnyProvider()) ReleaseRegistry();
}

void IInformationProvider::ReleaseRegistry() {
  if (!gRegistry) return;
  gRegistry->FreeMemory();
  cfg::DestroyObject(0, gRegistry);
  gRegistry = nullptr;
  ++gGeneration;
}

s32 IInformationProvider::GetRegistryEntryCount() { return gRegistry ? s32(gRegistry->Size()) : -1; }

u32 IInformationProvider::GetRegistryGeneration() { return gGeneration; }

}  // namespace qoz::gui
