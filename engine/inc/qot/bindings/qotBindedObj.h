#pragma once
// qotBindedObj: a typed handle to a live object whose properties and actions are exposed by name.
// It holds the object's type id and its address twice (for reading and for writing), never the
// object's data; everything it does goes through the binding manager's per-type handlers.
//
// A null write address makes the binding read-only. An owner, when given, is counted and keeps the
// object alive; objects bound without one must outlive their bound objects.
#include "qot/strings/HashString.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/TypeId.h"
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"

namespace qoz {

class CPropTable;

class qotBindedObj {
 public:
  qotBindedObj() = default;
  qotBindedObj(u32 type, dtl::CRefCount* owner, void* object, const void* constObject);
  qotBindedObj(const qotBindedObj& other) { *this = other; }
  qotBindedObj& operator=(const qotBindedObj& other);
  ~qotBindedObj();

  // A writable binding of an object of type T.
  template <class T>
  static qotBindedObj Make(T* object, dtl::CRefCount* owner = nullptr) {
    return qotBindedObj(dtl::TypeId<T>::Id(), owner, object, object);
  }
  // A read-only binding.
  template <class T>
  static qotBindedObj MakeConst(const T* object, dtl::CRefCount* owner = nullptr) {
    return qotBindedObj(dtl::TypeId<T>::Id(), owner, nullptr, object);
  }

  bool IsValid() const { return mType != 0; }
  bool IsReadOnly() const { return mObject == nullptr && mConstObject != nullptr; }
  u32 GetType() const { return mType; }
  dtl::CRefCount* GetOwner() const { return mOwner; }
  const void* GetConstObject() const { return mConstObject; }
  void* GetObject() const { return mObject; }

  // Identity is the type and the read address; owner and write address take no part.
  bool operator==(const qotBindedObj& o) const { return mType == o.mType && mConstObject == o.mConstObject; }
  bool operator!=(const qotBindedObj& o) const { return !(*this == o); }

  // Fills out (emptied first) with the object's properties; true for any valid binding, whatever the
  // handlers answered.
  bool GetProperties(CPropTable& out) const;
  // Applies the table to the object; false when invalid or read-only, else the handlers' combined
  // answer. The exposers hear of every call on a writable binding.
  bool SetProperties(const CPropTable& in) const;
  bool GetActions(CPropTable& out) const;
  bool DoAction(const qot::HashStringNS& name, CPropTable& params) const;

 private:
  u32 mType = 0;
  dtl::CRefCount* mOwner = nullptr;
  const void* mConstObject = nullptr;
  void* mObject = nullptr;
};

}  // namespace qoz
