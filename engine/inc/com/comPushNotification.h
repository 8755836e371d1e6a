#pragma once
// A push notification stored for a community: a message one player left for another, with a small
// data tree. Community systems read them from their store file at login (comSystem).
#include "com/comHandle.h"
#include "qot/strings/HashString.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz {

namespace com {
class CPushNotification : public CComObject {
 public:
  // The addressee; the sender's id is cleared, the rest stays for the loader to set.
  bool Init(const qot::HashStringNS& playerId) {
    End();
    mPlayerId = playerId;
    mSenderPlayerId = qot::HashStringNS();
    mActive = true;
    return true;
  }
  // A copy of the locked subtree; nothing for an invalid lock.
  void SetData(const resLock& data) {
    if (data.IsValid()) mData = res::CRes(data);
  }

  s32 mId = -1;
  qot::HashStringNS mPlayerId;
  qot::HashStringCS mSenderNick;
  qot::HashStringNS mSenderPlayerId;
  res::CRes mData;
  s32 mUnused = 0;
};
}  // namespace com

class comPushNotification : public comHandle<com::CPushNotification> {
 public:
  using comHandle::comHandle;

  // An empty handle answers -1, the empty names and null.
  s32 GetId() const { return mObject ? mObject->mId : -1; }
  qot::HashStringNS GetPlayerId() const { return mObject ? mObject->mPlayerId : qot::HashStringNS(); }
  qot::HashStringCS GetSenderNick() const { return mObject ? mObject->mSenderNick : qot::HashStringCS(); }
  qot::HashStringNS GetSenderPlayerId() const { return mObject ? mObject->mSenderPlayerId : qot::HashStringNS(); }
  const res::CRes* GetData() const { return mObject ? &mObject->mData : nullptr; }
};

}  // namespace qoz
