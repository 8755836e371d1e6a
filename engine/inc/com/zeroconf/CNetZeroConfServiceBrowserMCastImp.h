#pragma once
// The engine's own discovery method: games announce themselves as binary resource documents on a
// multicast group; this browser only listens (the program sends no announcement).
#include "qot/net/sockets/ISocket.h"
#include "com/zeroconf/salNetZeroConf.h"
#include "qot/tasks/CTask.h"

namespace qoz::sal {

// Where announcements arrive.
constexpr const char* kZeroConfMCastGroup = "224.0.1.186";
constexpr u32 kZeroConfMCastPort = 55554;

// Makes the socket the browser listens on; the default opens the multicast group above through
// the socket manager. Tests install one that reads the same datagrams on 127.0.0.1. Null restores
// the default; answers the factory installed before.
using TZeroConfMCastSocketFactory = ISocket* (*)(const TSocketListener& listener);
TZeroConfMCastSocketFactory SetZeroConfMCastSocketFactory(TZeroConfMCastSocketFactory factory);

// Reads one announcement (the payload after the multicast header: a binary resource document).
// True when it is a well-formed announcement of the browsed type; out is then filled, its host
// from "HostList" or, when that is missing, empty or too long, from sender.
bool ReadZeroConfAnnouncement(const u8* bytes, u32 length, const char* sender, const qot::HashStringNS& type,
                              TServiceInfo& out);

class CNetZeroConfServiceBrowserMCastImp : public INetZeroConfServiceBrowserImp {
 public:
  explicit CNetZeroConfServiceBrowserMCastImp(const TDelegate& owner);
  ~CNetZeroConfServiceBrowserMCastImp() override;
  int Browse(const char* domain, const char* type) override;
  void Stop() override;

  u32 GetFoundCount() const { return mFound.size(); }
  bool IsReady() const { return mReady != 0; }
  // One receive and expiry pass, as the task runs it.
  void Poll();

 private:
  void OnSocketEvent(ISocket* socket, ISocket* accepted, unsigned event);
  int UpdateTask(int, qotTask, dtl::any_ptr&);
  // False when the owner destroyed this browser meanwhile.
  bool Parse(const u8* bytes, u32 length, const char* sender);
  void Expire();

  u8* mBuffer = nullptr;
  u32 mCapacity = 256;
  u32 mSize = 0;
  ISocket* mSocket = nullptr;
  u8 mReady = 0;
  qot::HashStringNS mDomain;
  qot::HashStringNS mType;
  qotTask mTask;
  dtl::vector<TServiceInfo*> mFound;
};

}  // namespace qoz::sal
