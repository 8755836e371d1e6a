#pragma once
// A remote-debugging service: attached to one manager under its kind name, disabled until its
// configuration enables it. Its message operations go to its manager, with the service as the
// owner of the handlers it registers.
#include "qot/debug/CDebugMgr.h"

namespace qoz::qot::dbg {

class CDebugService {
 public:
  CDebugService();
  virtual ~CDebugService();
  CDebugService(const CDebugService&) = delete;
  CDebugService& operator=(const CDebugService&) = delete;

  // Detaches first. True when the manager is set and the name is not empty: the service is then
  // listed by the manager, disabled. Otherwise it stays detached and answers false.
  bool Attach(CDebugMgr* manager, const HashStringNS& name);
  virtual void Detach();
  virtual void Configure(const resLock& params);

  // Without a manager these answer empty descriptions and send nothing.
  virtual qotNetMsgDesc GetMsgDesc(const char* name, const dtl::TTypeIdInfo* type);
  virtual qotNetMsgDesc GetMsgDescRes(const char* name);
  virtual qotNetMsgDesc GetMsgDescPropTable(const char* name);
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
  virtual qotNetMsgDesc RegisterRawHandler(const char* name, const TRawHandler& handler);
  virtual void UnregisterRawHandler(const qotNetMsgDesc& desc, const TRawHandler& handler);
  virtual qotNetMsgDesc RegisterResHandler(const char* name, const TResHandler& handler);
  virtual void UnregisterResHandler(const qotNetMsgDesc& desc, const TResHandler& handler);
  virtual qotNetMsgDesc RegisterPropTableHandler(const char* name, const TPropTableHandler& handler);
  virtual void UnregisterPropTableHandler(const qotNetMsgDesc& desc, const TPropTableHandler& handler);

  virtual void OnConnectionClosed(qotNetConnection& connection);
  virtual bool IsConnected();
  // 0: refused.
  virtual int Subscribe(qotNetConnection& connection);
  virtual void OnSubscribed(qotNetConnection& connection);
  virtual void SetEnabled(bool enabled);
  virtual bool IsEnabled();
  virtual void Update();

  CDebugMgr* GetManager() const { return mManager; }
  const HashStringNS& GetName() const { return mName; }
  bool IsAttached() const { return mAttached; }

 private:
  friend class CDebugMgr;

  CDebugMgr* mManager = nullptr;
  bool mAttached = false;
  HashStringNS mName;
  bool mEnabled = false;
};

// The base of the services a game serves: it keeps the connections subscribed to it.
class CDebugService_Server : public CDebugService {
 public:
  void Detach() override;
  void OnConnectionClosed(qotNetConnection& connection) override;
  // The manager's answer.
  bool IsConnected() override;
  // Adds the connection (once) to the subscribers; 1.
  int Subscribe(qotNetConnection& connection) override;

  const dtl::vector<qotNetConnection>& GetSubscribers() const { return mSubscribers; }

 protected:
  dtl::vector<qotNetConnection> mSubscribers;
};

// The base of the services of a tool build.
class CDebugService_Client : public CDebugService {};

}  // namespace qoz::qot::dbg
