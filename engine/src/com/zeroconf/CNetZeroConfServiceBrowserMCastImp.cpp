// The multicast announcement browser.
#include "com/zeroconf/CNetZeroConfServiceBrowserMCastImp.h"

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/net/sockets/CNetSocketManager.h"
#include "qot/net/sockets/Sockets.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "sal/clock.h"

namespace qoz::sal {

namespace {

constexpr const char* kTaskName = "CNetZeroConfServiceBrowserMCastImp";

ISocket* OpenGroup(const TSocketListener& listener) {
  CNetSocketManager* manager = GetNetSocketManager();
  return manager ? manager->CreateMultiCast(kZeroConfMCastGroup, kZeroConfMCastPort, SOCKET_ROLE_MULTICAST, listener)
                 : nullptr;
}

TZeroConfMCastSocketFactory gFactory = nullptr;

u32 NowMs() { return u32(GetTimeMs()); }

}  // namespace

TZeroConfMCastSocketFactory SetZeroConfMCastSocketFactory(TZeroConfMCastSocketFactory factory) {
  const TZeroConfMCastSocketFactory old = gFactory;
  gFactory = factory;
  return old;
}

bool ReadZeroConfAnnouncement(const u8* bytes, u32 length, const char* sender, const qot::HashStringNS& type,
                              TServiceInfo& out) {
  // Shorter than a resource header, or longer than any announcement needs.
  if (!bytes || length < 20 || length > GetZeroConfLimits().mMaxAnnouncementBytes) return false;
  res::CRes image;
  qot::CMemInputStream stream(bytes, length);
  if (!res::LoadResStream(&stream, image)) return false;
  const resLock root(&image);
  const char* announced = root.DictFind("ServiceType").AsString("");
  if (!announced || !announced[0] || type.IsEmpty() || !(qot::HashStringNS(announced) == type)) return false;
  out = TServiceInfo();
  const char* hosts = root.DictFind("HostList").AsString("");
  u32 n = 0;
  while (hosts && hosts[n] && n < sizeof(out.mHost)) ++n;
  out.SetHost(hosts && hosts[0] && n < sizeof(out.mHost) ? hosts : sender);
  out.mPort = u16(root.DictFind("Port").AsUInt(0));
  out.mName = root.DictFind("ServiceName").AsString("*** no name ***");
  out.mFullName = root.DictFind("FullName").AsString("*** no full name ***");
  out.mUserData.CreateBody();
  const resLock userData = root.DictFind("UserData");
  if (userData.GetType() == res::TYPE_DICT) {
    CPropTable loaded;
    // Bounded by the announcement's own size: references cannot make a small datagram a huge table.
    if (CPropTable::LoadFromResWithin(loaded, userData, image.GetApproxSize()) &&
        loaded.Size() <= GetZeroConfLimits().mMaxUserDataEntries)
      CPropTable::Merge(out.mUserData, loaded);
  }
  return true;
}

CNetZeroConfServiceBrowserMCastImp::CNetZeroConfServiceBrowserMCastImp(const TDelegate& owner)
    : INetZeroConfServiceBrowserImp(owner) {
  mBuffer = static_cast<u8*>(qot::mem::Alloc(mCapacity, 0, nullptr));
  if (!mBuffer) mCapacity = 0;
}

CNetZeroConfServiceBrowserMCastImp::~CNetZeroConfServiceBrowserMCastImp() {
  Stop();
  for (TServiceInfo* record : mFound) cfg::DestroyObject(0, record);
  mFound.clear();
  if (mBuffer) qot::mem::Free(mBuffer, nullptr);
}

int CNetZeroConfServiceBrowserMCastImp::Browse(const char* domain, const char* type) {
  Stop();
  mDomain = domain ? domain : "";
  mType = type ? type : "";
  const TSocketListener listener(this, &CNetZeroConfServiceBrowserMCastImp::OnSocketEvent);
  mSocket = gFactory ? gFactory(listener) : OpenGroup(listener);
  if (!mSocket) return 0;
  qotNetInt64 channel;
  channel.mLow = 1;
  channel.mHigh = 0;
  mSocket->SetChannelId(channel);
  qot::AddTask(mTask, qot::ETaskPriority_Idle,
               qot::TTaskDelegate(this, &CNetZeroConfServiceBrowserMCastImp::UpdateTask), dtl::any_ptr(),
               qot::HashStringNS(kTaskName));
  return 1;
}

void CNetZeroConfServiceBrowserMCastImp::Stop() {
  qot::RemoveTask(mTask);
  mTask = qotTask();
  mReady = 0;
  if (mSocket) {
    mSocket->SetListener(TSocketListener());
    if (CNetSocketManager* manager = GetNetSocketManager()) manager->RemoveSocket(mSocket);
    mSocket = nullptr;
  }
}

void CNetZeroConfServiceBrowserMCastImp::OnSocketEvent(ISocket* socket, ISocket* accepted, unsigned event) {
  (void)accepted;
  if (socket != mSocket) return;
  if (event == SOCKET_EVENT_CONNECTED) {
    mReady = 1;
  } else if (event >= 1 && event <= 4) {
    Stop();
    TLiveScope scope(mAlive);
    if (!Tell(kFailed, nullptr)) return;
    mReady = 0;
  }
}

int CNetZeroConfServiceBrowserMCastImp::UpdateTask(int, qotTask, dtl::any_ptr&) {
  if (mReady) Poll();
  return qot::ETaskState_Running;
}

void CNetZeroConfServiceBrowserMCastImp::Poll() {
  TLiveScope scope(mAlive);
  if (mSocket) {
    const s32 n = mSocket->GetAvailable();
    if (n > 0) {
      // What the queue holds, at least the front datagram; never more than a multicast payload.
      const u32 need = u32(n) < u32(CSocketMultiCast::kMaxPayload) ? u32(n) : u32(CSocketMultiCast::kMaxPayload);
      if (need > mCapacity) {
        u32 grown = mCapacity ? mCapacity : need;
        while (grown < need) grown *= 2;
        if (u8* bigger = static_cast<u8*>(qot::mem::Alloc(grown, 0, nullptr))) {
          if (mBuffer) qot::mem::Free(mBuffer, nullptr);
          mBuffer = bigger;
          mCapacity = grown;
        }
      }
      char sender[64] = {};
      u16 port = 0;
      const s32 got = mBuffer ? mSocket->ReceiveFrom(mBuffer, s32(mCapacity), sender, sizeof(sender), &port) : 0;
      mSize = got > 0 ? u32(got) : 0;
      if (mSize && !Parse(mBuffer, mSize, sender)) return;
    }
  }
  Expire();
}

bool CNetZeroConfServiceBrowserMCastImp::Parse(const u8* bytes, u32 length, const char* sender) {
  TServiceInfo record;
  if (!ReadZeroConfAnnouncement(bytes, length, sender, mType, record)) return true;
  const u32 now = NowMs();
  for (TServiceInfo* found : mFound) {
    if (!(*found == record)) continue;
    found->mLastSeen = now;
    // User data merged from every announcement is capped: a sender that keeps adding keys stops
    // growing the record.
    if (found->mUserData.Size() + record.mUserData.Size() > GetZeroConfLimits().mMaxUserDataEntries) {
      CPropTable trial = found->mUserData.Clone();
      CPropTable::Merge(trial, record.mUserData);
      if (trial.Size() > GetZeroConfLimits().mMaxUserDataEntries) return true;
    }
    return CPropTable::Merge(found->mUserData, record.mUserData) ? Tell(kUpdated, found) : true;
  }
  if (mFound.size() >= GetZeroConfLimits().mMaxFound) return true;
  TServiceInfo* added = cfg::CreateObject<TServiceInfo>(0);
  if (!added) return true;
  *added = record;
  added->mLastSeen = now;
  mFound.push_back(added);
  return Tell(kFound, added);
}

void CNetZeroConfServiceBrowserMCastImp::Expire() {
  const u32 now = NowMs();
  for (u32 i = 0; i < mFound.size();) {
    TServiceInfo* record = mFound[i];
    if (now - record->mLastSeen <= GetZeroConfLimits().mExpiryMs) {
      ++i;
      continue;
    }
    // Out of the list before the owner hears of it: the owner may stop or browse again.
    mFound.erase(mFound.begin() + i);
    const bool alive = Tell(kLost, record);
    cfg::DestroyObject(0, record);
    if (!alive) return;
  }
}

}  // namespace qoz::sal
