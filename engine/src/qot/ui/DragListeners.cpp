#include "qot/ui/IDragListener.h"

#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::qot::ui {
namespace {

struct TDragListeners {
  // During a pass a removed listener's entry is emptied in place (the walk skips it and the list is
  // compacted afterwards), so a listener removed by another one is never called after its removal.
  dtl::vector<IDragListener*> mListeners;
  dtl::vector<IDragListener*> mPendingAdd;
  // Per-listener state of the tools' drag gestures; the registry only carries it.
  dtl::vector<dtl::pair<const IDragListener*, int>> mStates;
  bool mDispatching = false;
  bool mHoles = false;
};

TDragListeners* gRegistry = nullptr;

TDragListeners* Registry() {
  if (!gRegistry) gRegistry = cfg::CreateObject<TDragListeners>(0);
  return gRegistry;
}

// Erases the first occurrence; false when absent.
bool EraseOne(dtl::vector<IDragListener*>& list, IDragListener* listener) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it != listener) continue;
    list.erase(it);
    return true;
  }
  return false;
}

bool Contains(const dtl::vector<IDragListener*>& list, const IDragListener* listener) {
  for (const IDragListener* l : list)
    if (l == listener) return true;
  return false;
}

void AddNow(TDragListeners& r, IDragListener* listener) {
  if (!Contains(r.mListeners, listener)) r.mListeners.push_back(listener);
}

}  // namespace

void AddDragListener(IDragListener* listener) {
  TDragListeners* r = Registry();
  if (!r || !listener) return;
  if (!r->mDispatching) {
    AddNow(*r, listener);
    return;
  }
  // Added during a pass: heard from the next pass on.
  if (!Contains(r->mPendingAdd, listener)) r->mPendingAdd.push_back(listener);
}

void RemoveDragListener(IDragListener* listener) {
  TDragListeners* r = Registry();
  if (!r || !listener) return;
  if (!r->mDispatching) {
    EraseOne(r->mListeners, listener);
    return;
  }
  while (EraseOne(r->mPendingAdd, listener)) {
  }
  for (IDragListener*& l : r->mListeners)
    if (l == listener) {
      l = nullptr;
      r->mHoles = true;
    }
}

void NotifyDragListeners(CPropTable& event) {
  TDragListeners* r = Registry();
  if (!r) return;
  const bool outer = !r->mDispatching;
  r->mDispatching = true;
  // Entries only empty in place during a pass, and additions wait: the size at the start holds.
  const u32 count = r->mListeners.size();
  for (u32 i = 0; i < count; ++i)
    if (IDragListener* listener = r->mListeners[i]) listener->OnDragEvent(event);
  if (!outer) return;
  r->mDispatching = false;
  if (r->mHoles) {
    while (EraseOne(r->mListeners, nullptr)) {
    }
    r->mHoles = false;
  }
  for (IDragListener* listener : r->mPendingAdd) AddNow(*r, listener);
  r->mPendingAdd.clear();
}

unsigned GetDragListenerCount() {
  if (!gRegistry) return 0;
  unsigned n = 0;
  for (const IDragListener* l : gRegistry->mListeners) n += l ? 1 : 0;
  return n;
}

IDragListener* GetDragListener(unsigned i) {
  if (!gRegistry) return nullptr;
  for (IDragListener* l : gRegistry->mListeners)
    if (l && i-- == 0) return l;
  return nullptr;
}

void ReleaseDragListeners() {
  TDragListeners* r = gRegistry;
  gRegistry = nullptr;
  cfg::DestroyObject(0, r);
}

}  // namespace qoz::qot::ui
