#pragma once
// The hub of remote debugging: one manager per process side (the game serves, a tool build is the
// client). It keeps the named debug services in attach order, updates them once a frame from its
// task, and offers them the message lookups, handler registration and sends that the network
// manager (CDebugMgr_Net.h) fills in. This base answers every network operation with nothing.
#include "qot/dtl/TypeId.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/strings/HashString.h"
#include "qot/tasks/CTask.h"
#include "qot/types.h"

namespace qoz {
class CPropTable;
class resLock;
namespace res {
class CRes;
}
}  // namespace qoz

namespace qoz::qot::dbg {

class CDebugService;

// What the handlers of a message receive: the connection it came on and the payload, as bytes, as
// the root of the received resource, or as the received property table.
using TRawHandler = dtl::delegate<void(qotNetConnection&, const u8*, s32)>;
using TResHandler = dtl::delegate<void(qotNetConnection&, resLock&)>;
using TPropTableHandler = dtl::delegate<void(qotNetConnection&, CPropTable&)>;

// Send flags of the debug services: bit 0, 1 and 2 become the connection's bits 1, 2 and 0.
constexpr u32 kDebugSendFlagMask = 0x7;
u32 ToNetSendFlags(u32 debugFlags);

class CDebugMgr {
 public:
  CDebugMgr();
  virtual ~CDebugMgr();
  CDebugMgr(const CDebugMgr&) = delete;
  CDebugMgr& operator=(const CDebugMgr&) = delete;

  // Starts over (Shutdown), then runs UpdateServices every frame from a task "CDebugMgr" of the
  // normal priority. False when the task could not be added.
  bool Init();
  // Stops the task and empties the service list; the services themselves are not destroyed.
  virtual void Shutdown();
  bool IsInitialised() const { return mInitialised; }

  // Appends without a check for duplicates. RemoveService takes out every occurrence.
  virtual void AddService(CDebugService* service);
  virtual void RemoveService(CDebugService* service);

  // The description the connection's registry gives the name (registered on demand, payload of
  // variable size). Empty without a connection.
  virtual qotNetMsgDesc GetMsgDesc(const char* name, const dtl::TTypeIdInfo* type);
  virtual qotNetMsgDesc GetMsgDescRes(const char* name);
  virtual qotNetMsgDesc GetMsgDescPropTable(const char* name);

  // A size of -1 sends nothing.
  virtual void SendRawToAll(const qotNetMsgDesc& desc, const void* data, s32 size, u32 flags);
  virtual void SendRaw(const qotNetMsgDesc& desc, const void* data, s32 size, const qotNetConnection& connection,
                       u32 flags);
  virtual void SendResToAll(const qotNetMsgDesc& desc, const res::CRes& resource, u32 flags);
  virtual void SendRes(const qotNetMsgDesc& desc, const res::CRes& resource, const qotNetConnection& connection,
                       u32 flags);
  virtual void SendPropTableToAll(const qotNetMsgDesc& desc, CPropTable& table, u32 flags);
  virtual void SendPropTable(const qotNetMsgDesc& desc, CPropTable& table, const qotNetConnection& connection,
                             u32 flags);
  virtual void SetConnectionFlags(const qotNetConnection& connection, u8 first, u8 second);

  // The service given is recorded as the message's owner when the first handler is registered:
  // while that owner is disabled, the message reaches no handler.
  virtual qotNetMsgDesc RegisterRawHandler(const char* name, const TRawHandler& handler, CDebugService* service);
  virtual void UnregisterRawHandler(const qotNetMsgDesc& desc, const TRawHandler& handler);
  virtual qotNetMsgDesc RegisterResHandler(const char* name, const TResHandler& handler, CDebugService* service);
  virtual void UnregisterResHandler(const qotNetMsgDesc& desc, const TResHandler& handler);
  virtual qotNetMsgDesc RegisterPropTableHandler(const char* name, const TPropTableHandler& handler,
                                                 CDebugService* service);
  virtual void UnregisterPropTableHandler(const qotNetMsgDesc& desc, const TPropTableHandler& handler);

  virtual bool IsConnected();
  // Update on every service, in list order.
  virtual void UpdateServices();
  virtual void PublishServices();

  // The first service of that name, or null.
  CDebugService* FindService(const HashStringNS& name) const;
  // The first service of that name subscribes the connection when it is enabled; 0 otherwise.
  int SubscribeService(const HashStringNS& name, qotNetConnection& connection);
  // Every service of that name hears of the subscription, not only the first.
  void NotifySubscribed(const HashStringNS& name, qotNetConnection& connection);
  void NotifyConnectionClosed(qotNetConnection& connection);

  const HashStringNS& GetName() const { return mName; }
  void SetName(const HashStringNS& name) { mName = name; }
  u32 GetServiceCount() const;
  CDebugService* GetService(u32 index) const;

 private:
  friend class CDebugService;

  int Step(int, qotTask, dtl::any_ptr&);
  // Walks over the services present when the walk began, skipping those removed meanwhile.
  template <class F>
  void ForEachService(F&& call);
  void Compact();
  // Every service attached here, whether listed or not: the manager's end detaches them, so none
  // keeps pointing at a manager that is gone.
  void Track(CDebugService* service, bool attached);

  bool mInitialised = false;
  HashStringNS mName;
  qotTask mTask;
  dtl::vector<CDebugService*> mServices;
  dtl::vector<CDebugService*> mAttached;
  u32 mWalking = 0;
  bool mHoles = false;
};

}  // namespace qoz::qot::dbg
