#pragma once
// A player of a community, as a community back end knows it: an id, a display name that keeps its
// case, the friend flag, a second flag whose meaning is the back end's, and an extra-information
// tree. Back ends derive their users from IUser and fill them; the game reads them through comUser.
#include "com/comHandle.h"
#include "qot/strings/HashString.h"

namespace qoz {

namespace res {
class CRes;
}

namespace com {
class IUser : public CComObject {
 public:
  bool Init() {
    End();
    mActive = true;
    return true;
  }
  // The base user is nobody in particular: back ends answer for their own.
  virtual qot::HashStringNS GetId() const { return qot::HashStringNS(); }
  virtual qot::HashStringCS GetName() const { return qot::HashStringCS(); }
  virtual bool IsFriend() const { return false; }
  virtual bool GetSecondFlag() const { return false; }
  virtual const res::CRes* GetExtraInfo() const { return nullptr; }
};
}  // namespace com

class comUser : public comHandle<com::IUser> {
 public:
  using comHandle::comHandle;

  // An empty handle answers the empty names (the case-preserving one for the name), false and null.
  qot::HashStringNS GetId() const { return mObject ? mObject->GetId() : qot::HashStringNS(); }
  qot::HashStringCS GetName() const { return mObject ? mObject->GetName() : qot::HashStringCS(); }
  bool IsFriend() const { return mObject && mObject->IsFriend(); }
  bool GetSecondFlag() const { return mObject && mObject->GetSecondFlag(); }
  const res::CRes* GetExtraInfo() const { return mObject ? mObject->GetExtraInfo() : nullptr; }
};

}  // namespace qoz
