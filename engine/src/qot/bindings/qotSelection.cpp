// Selections.
#include "qot/bindings/qotSelection.h"

#include "qot/bindings/CExpose.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::qot {
namespace {
const HashStringConst kOnSelected("_OnSelected");
const HashStringConst kOnUnselected("_OnUnselected");
const HashStringConst kSelectionName("SelectionName");
}  // namespace

CSelection* CSelection::Create(const HashStringNS& name) { return cfg::CreateObject<CSelection>(0, {}, name); }

CSelection::CSelection(const HashStringNS& name) : mName(name) {}

CSelection::~CSelection() { ExposeForgetSelection(this); }

void CSelection::Select(const qotBindedObj& obj) {
  dtl::vector<qotBindedObj> kept;
  bool found = false;
  for (const qotBindedObj& item : mSelected) {
    if (item == obj) {
      kept.push_back(obj);
      found = true;
    } else {
      mPending.push_back(dtl::pair<qotBindedObj, bool>(item, false));
    }
  }
  if (!found) {
    kept.push_back(obj);
    mPending.push_back(dtl::pair<qotBindedObj, bool>(obj, true));
  }
  mSelected = static_cast<dtl::vector<qotBindedObj>&&>(kept);
  Announce();
}

void CSelection::Clear() {
  for (const qotBindedObj& item : mSelected) mPending.push_back(dtl::pair<qotBindedObj, bool>(item, false));
  mSelected.clear();
  Announce();
}

bool CSelection::Insert(const qotBindedObj& obj, u32 index) {
  for (const qotBindedObj& item : mSelected) {
    if (item.GetConstObject() != obj.GetConstObject()) continue;
    if (item.GetType() == obj.GetType()) return false;
    break;
  }
  const u32 at = index < mSelected.size() ? index : mSelected.size();
  if (!mSelected.insert(mSelected.begin() + at, obj)) return false;
  mPending.push_back(dtl::pair<qotBindedObj, bool>(obj, true));
  Announce();
  return true;
}

bool CSelection::Remove(const void* object) {
  for (u32 i = 0; i < mSelected.size(); ++i) {
    if (mSelected[i].GetConstObject() != object) continue;
    mSelected.erase(mSelected.begin() + i);
    return true;
  }
  return false;
}

bool CSelection::Deselect(const void* object) {
  for (u32 i = 0; i < mSelected.size(); ++i) {
    if (mSelected[i].GetConstObject() != object) continue;
    mPending.push_back(dtl::pair<qotBindedObj, bool>(mSelected[i], false));
    mSelected.erase(mSelected.begin() + i);
    Announce();
    return true;
  }
  return false;
}

int CSelection::Find(const void* object, u32 type) const {
  for (u32 i = 0; i < mSelected.size(); ++i)
    if (mSelected[i].GetConstObject() == object) return mSelected[i].GetType() == type ? static_cast<int>(i) : -1;
  return -1;
}

qotBindedObj CSelection::GetSelected(u32 type) const {
  for (u32 i = mSelected.size(); i-- > 0;)
    if (type == 0 || mSelected[i].GetType() == type) return mSelected[i];
  return qotBindedObj();
}

void CSelection::ForEach(TSelectionItemPred& pred, u32 type) const {
  // A visitor may change the selection: the walk keeps to the items present at its start that are
  // still there.
  const u32 count = mSelected.size();
  for (u32 i = 0; i < count && i < mSelected.size(); ++i) {
    const qotBindedObj item = mSelected[i];
    if (type == 0 || item.GetType() == type) pred(item);
  }
}

void CSelection::AddListener(const TListener& listener) {
  if (!mListeners.contains(listener)) mListeners.push_back(listener);
}

void CSelection::RemoveListener(const TListener& listener) { mListeners.remove(listener); }

void CSelection::Announce() {
  if (mPending.empty()) return;
  // Handlers may change the selection again or drop the last handle to it: the batch is taken out
  // before anyone is called, and the selection is kept alive until the announcement is over.
  const dtl::CRefPtr<CSelection> keep(this);
  dtl::vector<dtl::pair<qotBindedObj, bool>> batch;
  batch.swap(mPending);

  CPropTable params;
  params.Add(kSelectionName.Get(), mName);
  dtl::vector<qotBindedObj> added;
  dtl::vector<qotBindedObj> removed;
  for (const dtl::pair<qotBindedObj, bool>& change : batch) {
    if (change.second) {
      change.first.DoAction(kOnSelected.Get(), params);
      added.push_back(change.first);
    } else {
      change.first.DoAction(kOnUnselected.Get(), params);
      removed.push_back(change.first);
    }
  }
  mListeners.call_each(TRun(added.begin(), added.end()), TRun(removed.begin(), removed.end()));
  ExposeNotifyObject(qotBindedObj(dtl::TypeId<CSelection>::Id(), this, this, this));
}

}  // namespace qoz::qot
