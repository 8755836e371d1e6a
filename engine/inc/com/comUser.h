#pragma once
// A player of a community, as a community back end knows it. No community system is built yet,
// so nothing makes users: the handle exists for the records that name one (a score's player).
#include "com/comHandle.h"

namespace qoz {

namespace com {
class IUser : public CComObject {};
}  // namespace com

class comUser : public comHandle<com::IUser> {
 public:
  using comHandle::comHandle;
};

}  // namespace qoz
