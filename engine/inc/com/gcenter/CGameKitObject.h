#pragma once
// The platform objects of the Game Center back end: each works for one executor through a link that
// the executor clears before it goes. A request to the layer holds its object until the handler has
// run, so a handler that comes after the executor went finds the link clear and does nothing, and
// never a freed object.
#include "com/gcenter/CGameKit.h"
#include "qot/dtl/CRefCount.h"

namespace qoz::com {

class CGameKitObject : public dtl::CRefCount {
 public:
  // A request of the object: (layer, the handler to give it) -> whether the layer took it.
  using TRequest = bool (*)(CGameKit& kit, const CGameKit::THandler& handler, void* data);

  // Sends one request through the installed layer with this object held until its answer comes as
  // OnAnswer (op, ...). False, nothing held, when no layer is installed, the layer refuses it, or
  // the object still waits for another answer.
  bool Send(s32 op, TRequest request, void* data = nullptr);
  bool IsWaiting() const { return mWaiting; }

 protected:
  virtual void OnAnswer(s32 op, const TGKError& error, const resLock& answer) = 0;

 private:
  void Answer(const TGKError& error, const resLock& answer);

  s32 mOp = -1;
  bool mWaiting = false;
};

}  // namespace qoz::com
