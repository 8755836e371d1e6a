#pragma once
// Selections: named, ordered sets of bound objects that the tools share (the in-game editors, the
// property inspector, the remote tools). Changes are recorded as pending select and deselect events
// and announced in one batch: each object hears "_OnSelected" or "_OnUnselected", the listeners get
// the runs of newly selected and newly deselected objects, and the exposers refresh the selection.
//
// Selections are created and looked up by name through the exposer core (GetSelection); users hold
// them through the counted handle qotSelection.
#include "qot/bindings/qotBindedObj.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/TStrideIterator.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"

namespace qoz {

// A visitor of selection items; tools derive their own.
struct TSelectionItemPred {
  virtual ~TSelectionItemPred() = default;
  virtual void operator()(qotBindedObj item) = 0;
  void CallOperator(qotBindedObj item) { (*this)(item); }
};

namespace qot {

class CSelection : public dtl::CRefCount {
 public:
  using TRun = dtl::TStrideIterator<qotBindedObj>;
  // (newly selected, newly deselected)
  using TListener = dtl::delegate<void(TRun, TRun)>;

  // On the engine heap without references (the handles count it); null when memory runs out.
  static CSelection* Create(const HashStringNS& name);

  explicit CSelection(const HashStringNS& name);
  ~CSelection() override;
  CSelection(const CSelection&) = delete;
  CSelection& operator=(const CSelection&) = delete;

  const HashStringNS& GetName() const { return mName; }
  u32 GetCount() const { return mSelected.size(); }

  // Makes obj the whole selection: every other item is deselected; obj is selected unless an equal
  // item (same type and address) was already there.
  void Select(const qotBindedObj& obj);
  void Clear();
  // Adds obj at index (appended from the count on); false when the first item at obj's address already
  // has obj's type.
  bool Insert(const qotBindedObj& obj, u32 index);
  // Drops the first item at that address without announcing anything (the object is going away).
  bool Remove(const void* object);
  // Deselects the first item at that address, announced as any deselection; false when none is there.
  bool Deselect(const void* object);
  // The index of the first item at that address when that item has the type; -1 otherwise.
  int Find(const void* object, u32 type) const;
  bool IsSelected(const void* object, u32 type) const { return Find(object, type) != -1; }
  // The last item (of that type, any type for 0); the empty bound object when there is none.
  qotBindedObj GetSelected(u32 type) const;
  // Calls pred with a copy of every item (of that type, any for 0), over the items present at the start.
  void ForEach(TSelectionItemPred& pred, u32 type) const;
  void AddListener(const TListener& listener);
  void RemoveListener(const TListener& listener);

 private:
  void Announce();

  dtl::vector<qotBindedObj> mSelected;
  HashStringNS mName;
  dtl::listener_list<TListener> mListeners;
  dtl::vector<dtl::pair<qotBindedObj, bool>> mPending;  // true: selected
};

}  // namespace qot

// The counted handle of a selection; every operation on the empty handle gives its neutral answer.
class qotSelection {
 public:
  qotSelection() = default;
  explicit qotSelection(qot::CSelection* selection) : mSelection(selection) {}

  qot::CSelection* Get() const { return mSelection.get(); }
  bool IsValid() const { return mSelection.get() != nullptr; }
  bool operator==(const qotSelection& o) const { return mSelection == o.mSelection; }
  bool operator!=(const qotSelection& o) const { return mSelection != o.mSelection; }

  qot::HashStringNS GetName() const { return mSelection ? mSelection->GetName() : qot::HashStringNS(); }
  void Select(const qotBindedObj& obj) const {
    if (mSelection) mSelection->Select(obj);
  }
  void Clear() const {
    if (mSelection) mSelection->Clear();
  }
  bool Insert(const qotBindedObj& obj, u32 index) const { return mSelection && mSelection->Insert(obj, index); }
  bool Remove(const void* object) const { return mSelection && mSelection->Remove(object); }
  bool Deselect(const void* object) const { return mSelection && mSelection->Deselect(object); }
  bool IsSelected(const void* object, u32 type) const { return mSelection && mSelection->IsSelected(object, type); }
  int Find(const void* object, u32 type) const { return mSelection ? mSelection->Find(object, type) : -1; }
  qotBindedObj GetSelected(u32 type) const { return mSelection ? mSelection->GetSelected(type) : qotBindedObj(); }
  void ForEach(TSelectionItemPred& pred, u32 type) const {
    if (mSelection) mSelection->ForEach(pred, type);
  }
  void AddListener(const qot::CSelection::TListener& listener) const {
    if (mSelection) mSelection->AddListener(listener);
  }
  void RemoveListener(const qot::CSelection::TListener& listener) const {
    if (mSelection) mSelection->RemoveListener(listener);
  }

 private:
  dtl::CRefPtr<qot::CSelection> mSelection;
};

}  // namespace qoz
