#include "qot/ui/IDragListener.h"

#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::qot::ui {
namespace {

struct TDragListeners {
  dtl::vector<IDragListener*> mListeners;
  dtl::vector<IDragListener*> mPendingAdd;
  dtl::vector<IDragListener*> mPendingRemove;
  // Per-listener state of the tools' drag gestures; the registry only carries it.
  dtl::vector<dtl::pair<const IDragListener*, int>> mStates;
  bool mDispatching = false;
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
  // A removal asked earlier in the same pass is overtaken by this addition: the two queues are
  // applied one after the other, so only the later wish may stay in them.
  EraseOne(r->mPendingRemove, listener);
  r->mPendingAdd.push_back(listener);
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
  r->mPendingRemove.push_back(listener);
}

void NotifyDragListeners(CPropTable& event) {
  TDragListeners* r = Registry();
  if (!r) return;
  const bool outer = !r->mDispatching;
  r->mDispatching = true;
  // The list does not change while dispatching, so its size and elements hold for the whole pass.
  for (u32 i = 0; i < r->mListeners.size(); ++i) r->mListeners[i]->OnDragEvent(event);
  if (!outer) return;
  r->mDispatching = false;
  for (IDragListener* listener : r->mPendingAdd) AddNow(*r, listener);
  for (IDragListener* listener : r->mPendingRemove) EraseOne(r->mListeners, listener);
  r->mPendingAdd.clear();
  r->mPendingRemove.clear();
}

unsigned GetDragListenerCount() { return gRegistry ? gRegistry->mListeners.size() : 0; }

IDragListener* GetDragListener(unsigned i) {
  return gRegistry && i < gRegistry->mListeners.size() ? gRegistry->mListeners[i] : nullptr;
}

void ReleaseDragListeners() {
  TDragListeners* r = gRegistry;
  gRegistry = nullptr;
  cfg::DestroyObject(0, r);
}

}  // namespace qoz::qot::ui
