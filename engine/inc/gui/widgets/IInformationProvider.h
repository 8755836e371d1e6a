#pragma once
// Game information shown by the information display: a provider is a list of items with a current
// item that every field read refers to, a selected item, numbers and texts by field name, and a change
// stamp (the milliseconds of its last change) that tells views to read it again. Game modules enter
// their providers by name in the GUI's registry; views find them by name.
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "sal/types.h"

namespace qoz::gui {

class IInformationProvider {
 public:
  IInformationProvider() = default;
  // Leaves the registry, so no view finds it any more.
  virtual ~IInformationProvider();
  IInformationProvider(const IInformationProvider&) = delete;
  IInformationProvider& operator=(const IInformationProvider&) = delete;

  virtual s32 GetCount() { return 0; }
  virtual void SetCurrent(s32 index) { (void)index; }
  // The user picked the item; the provider keeps it as its selection.
  virtual void Select(s32 index) { mSelected = index; }
  virtual s32 GetSelected() { return mSelected; }
  // Fields of the current item.
  virtual float GetValue(const qot::HashStringNS& field) {
    (void)field;
    return 0.0f;
  }
  virtual float GetMaxValue(const qot::HashStringNS& field) {
    (void)field;
    return 0.0f;
  }
  // May be null.
  virtual const char* GetText(const qot::HashStringNS& field) {
    (void)field;
    return nullptr;
  }
  u32 GetChangeStamp() const { return mStamp; }
  // The stamp becomes the clock's milliseconds, and at least one step on, so every change is seen.
  void MarkChanged();

 protected:
  u32 mStamp = 0;
  s32 mSelected = -1;
};

// The registry: name -> provider, kept sorted by the interned name's identity. It exists from the first
// registration until ReleaseInformationProviders.
namespace information {

// Enters the provider under the name (replacing whatever was there); creates the registry on first use.
void Register(const qot::HashStringNS& name, IInformationProvider* provider);
// Every entry holding the provider is emptied; nothing happens without a registry.
void Unregister(const IInformationProvider* provider);
// Null without a registry. A name not registered gets an entry holding null, so a view asking every
// frame costs one search and no growth.
IInformationProvider* Find(const qot::HashStringNS& name);
void MarkChanged(IInformationProvider* provider);
// Every registered provider's stamp moves (their texts depend on the language, say).
void MarkAllChanged();
// Entries in the registry (-1 when there is none).
s32 GetEntryCount();
// Drops the registry and its memory; the GUI module calls it as it stops.
void ReleaseProviders();

// The registry's map as a sorted vector of pairs: insertion and lookup by binary search.
class CProviderMap {
 public:
  struct TEntry {
    qot::HashStringNS mName;
    IInformationProvider* mProvider = nullptr;
  };
  // Position of the name's entry and whether it was added (an existing entry is left as it is);
  // position -1 when memory ran out.
  s32 Insert(const qot::HashStringNS& name, IInformationProvider* provider, bool& inserted);
  // The existing entry, or a new one holding null; null only when memory ran out.
  IInformationProvider** Entry(const qot::HashStringNS& name);
  u32 Size() const { return mEntries.size(); }
  TEntry& At(u32 i) { return mEntries[i]; }
  void FreeMemory() { mEntries.free_mem(); }

 private:
  u32 LowerBound(const qot::HashStringNS& name) const;
  dtl::vector<TEntry> mEntries;
};

}  // namespace information
}  // namespace qoz::gui
