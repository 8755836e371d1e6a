#include "com/gcenter/CGameKitObject.h"

namespace qoz::com {

bool CGameKitObject::Send(s32 op, TRequest request, void* data) {
  CGameKit* kit = GetGameKit();
  if (!kit || !request || mWaiting) return false;
  mWaiting = true;
  mOp = op;
  AddRef();
  if (request(*kit, CGameKit::THandler(this, &CGameKitObject::Answer), data)) return true;
  mWaiting = false;
  mOp = -1;
  // The layer refused at once: its handler will never come. The caller holds the object, so this
  // is never its last reference.
  Release();
  return false;
}

void CGameKitObject::Answer(const TGKError& error, const resLock& answer) {
  const s32 op = mOp;
  mWaiting = false;
  mOp = -1;
  OnAnswer(op, error, answer);
  // Last: the handler may have been the object's only holder.
  Release();
}

}  // namespace qoz::com
