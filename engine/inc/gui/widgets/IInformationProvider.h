#pragma once
// Game information shown by the information display and the game's own controls: a provider is a
// list of items with a current item that every field read refers to, a highlighted item, numbers,
// texts and textures by field name, and a change stamp (the milliseconds of its last change) that
// tells views to read it again. Game modules enter their providers by name in the one registry of the
// GUI; views find them by name and tell a provider's class by its type id before casting it.
//
// A provider that does not know a field answers 0 for a number, the field's own name for a text
// (the layout then shows what it asked for) and no texture.
#include "gal/galTexture.h"
#include "qot/dtl/TypeId.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "sal/types.h"

namespace qoz::gui {

class IInformationProvider {
 public:
  using TKey = qot::HashStringNS;

  IInformationProvider() = default;
  // Leaves the registry, so no view finds it any more.
  virtual ~IInformationProvider();
  IInformationProvider(const IInformationProvider&) = delete;
  IInformationProvider& operator=(const IInformationProvider&) = delete;

  virtual s32 GetCount() { return 1; }
  // The item every later field read answers for; a provider with one item ignores it.
  virtual void SetCurrentItem(s32 index) { (void)index; }
  // The user picked the item; the provider keeps it as its highlight.
  virtual void SetHighlightObject(s32 index) { mHighlighted = index; }
  // -1 when nothing is highlighted.
  virtual s32 GetHighlightObject() { return mHighlighted; }
  virtual float GetValue(const TKey& key) {
    (void)key;
    return 0.0f;
  }
  // Equal to the value unless the provider knows a bound: a bar drawn from the ratio is full.
  virtual float GetMaxValue(const TKey& key) { return GetValue(key); }
  // Null or empty: nothing to show.
  virtual const char* GetText(const TKey& key) { return key.c_str(); }
  // 1 when the handle was filled.
  virtual s32 GetTexture(const TKey& key, galTexture& out) {
    (void)key, (void)out;
    return 0;
  }
  // A module that finds a provider by name treats it as its own class only when this is that class's
  // id; a class that is cast so answers its own.
  virtual const dtl::TTypeIdInfo* GetTypeId() const { return dtl::TypeId<IInformationProvider>::Get(); }
  // Spare slots: no provider answers them otherwise and no view asks.
  virtual s32 GetAuxFlag() { return 0; }
  virtual const char* GetAuxText(const TKey& key) { return key.c_str(); }
  virtual float GetAuxValue(s32 first, s32 second) {
    (void)first, (void)second;
    return 0.0f;
  }
  virtual float GetAuxMaxValue(s32 first, s32 second) { return GetAuxValue(first, second); }
  // Called once it has left the registry (not when a later registration took its name).
  virtual void OnUnregister() {}
  // A provider whose content follows another source answers the later of both stamps.
  virtual u32 GetChangeStamp() const { return mStamp; }
  // A list view drew the item inside its visible area.
  virtual void OnItemVisible(s32 index) { (void)index; }

  // The stamp becomes the clock's milliseconds, and at least one step on, so every change is seen.
  void MarkChanged();
  // Set by a provider that moved its highlight itself; the views take the highlight and clear it.
  bool IsHighlightChanged() const { return mHighlightChanged; }
  void SetHighlightChanged(bool changed) { mHighlightChanged = changed; }

  // ---- the registry: name -> provider, kept sorted by the interned name's identity ----
  // It exists from the first registration until no entry holds a provider. It never owns a provider.

  // Enters the provider under the name, replacing whatever was there; creates the registry when absent.
  static void Register(const TKey& name, IInformationProvider* provider);
  // Null without a registry. A name not registered gets an entry holding null, so a view asking every
  // frame costs one search and no growth.
  static IInformationProvider* Find(const TKey& name);
  // Every entry holding the provider goes (its OnUnregister is called once), and views drop what they
  // knew of it; the registry goes when no entry holds a provider any more.
  static void Unregister(IInformationProvider* provider);
  // The provider under the name leaves the registry (OnUnregister called) and is returned for its
  // owner to destroy; null, calling nothing, when the name holds none.
  static IInformationProvider* UnregisterByName(const TKey& name);
  static void MarkChanged(IInformationProvider* provider);
  // Every registered provider's stamp moves (their texts depend on the language, say).
  static void MarkAllChanged();
  // Frees the registry when no entry holds a provider; the application calls it as it ends.
  static void ReleaseRegistryIfEmpty();
  // Drops the registry and its memory whatever it holds; the GUI module calls it as it stops.
  static void ReleaseRegistry();
  // Entries in the registry (-1 when there is none).
  static s32 GetRegistryEntryCount();
  // Moves whenever a provider leaves the registry: a view that remembers a provider only by its
  // address forgets it then, since another provider may come to live at that address.
  static u32 GetRegistryGeneration();

 protected:
  u32 mStamp = 1;
  s32 mHighlighted = -1;
  bool mHighlightChanged = false;
};

namespace information {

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
  // The entry of the name; null when there is none.
  TEntry* FindEntry(const qot::HashStringNS& name);
  void EraseAt(u32 i) { mEntries.erase(mEntries.begin() + i); }
  bool HoldsAnyProvider() const;
  u32 Size() const { return mEntries.size(); }
  TEntry& At(u32 i) { return mEntries[i]; }
  void FreeMemory() { mEntries.free_mem(); }

 private:
  u32 LowerBound(const qot::HashStringNS& name) const;
  dtl::vector<TEntry> mEntries;
};

}  // namespace information
}  // namespace qoz::gui
