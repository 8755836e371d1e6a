// Bound objects.
#include "qot/bindings/qotBindedObj.h"

#include "qot/bindings/TBindManager.h"

namespace qoz {

qotBindedObj::qotBindedObj(u32 type, dtl::CRefCount* owner, void* object, const void* constObject)
    : mType(type), mOwner(owner), mConstObject(constObject), mObject(object) {
  if (mOwner) mOwner->AddRef();
}

qotBindedObj& qotBindedObj::operator=(const qotBindedObj& other) {
  // Count the new owner before releasing the old one: self-assignment keeps the owner alive.
  if (other.mOwner) other.mOwner->AddRef();
  dtl::CRefCount* old = mOwner;
  mType = other.mType;
  mOwner = other.mOwner;
  mConstObject = other.mConstObject;
  mObject = other.mObject;
  if (old) old->Release();
  return *this;
}

qotBindedObj::~qotBindedObj() {
  dtl::CRefCount* owner = mOwner;
  mOwner = nullptr;
  if (owner) owner->Release();
}

bool qotBindedObj::GetProperties(CPropTable& out) const {
  if (!IsValid()) return false;
  qot::BindGetProperties(mType, out, mConstObject, true);
  return true;
}

bool qotBindedObj::SetProperties(const CPropTable& in) const {
  if (!IsValid() || IsReadOnly()) return false;
  // Keep this record (and its owner) alive across handlers that may drop the last other reference.
  const qotBindedObj self(*this);
  CPropTable table(in);
  const bool result = qot::BindSetProperties(mType, table, mObject);
  if (const qot::TExposeHooks* hooks = qot::GetExposeHooks())
    if (hooks->mNotifyObject) hooks->mNotifyObject(self);
  return result;
}

bool qotBindedObj::GetActions(CPropTable& out) const {
  if (!IsValid()) return false;
  qot::BindGetActions(mType, out, mConstObject, true);
  return true;
}

bool qotBindedObj::DoAction(const qot::HashStringNS& name, CPropTable& params) const {
  if (!IsValid() || IsReadOnly()) return false;
  return qot::BindDoAction(mType, params, mObject, name);
}

}  // namespace qoz
