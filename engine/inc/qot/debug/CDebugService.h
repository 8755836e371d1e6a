#pragma once
// A remote-debugging service: attached to one manager under its kind name, disabled until its
// configuration enables it. Its message operations go to its manager, with the service as the
// owner of the handlers it registers.
#include "qot/debug/CDebugMgr.h"

namespace qoz::qot::input {
struct TInputEvent;
}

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
  // Whether a message that came on the connection may reach this service's handlers: from any
  // connection here; a server service hears only its subscribers.
  virtual bool AcceptsFrom(const qotNetConnection& connection);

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

// The base of the services a game serves: it talks only to the connections subscribed to it, and
// a buffered service keeps its last raw messages in a ring that a late subscriber gets first.
class CDebugService_Server : public CDebugService {
 public:
  // One slot of the ring; its buffer is kept and only grows.
  struct TBufferedMsg {
    qotNetMsgDesc mMsg;
    s32 mLength = 0;
    u8* mBytes = nullptr;
    s32 mCapacity = 0;
  };
  // Slots; the ring holds one message fewer.
  static constexpr s32 kRingSize = 200;

  CDebugService_Server() = default;
  ~CDebugService_Server() override;

  using CDebugService::Attach;
  // The base Attach, then the ring when buffered (and the attach succeeded).
  bool Attach(CDebugMgr* manager, const HashStringNS& name, bool buffered);
  // Forgets the subscribers and the ring, then detaches.
  void Detach() override;

  // Raw messages to all enter the ring first, subscribers or not; every send reaches subscribers only.
  void SendRawToAll(const qotNetMsgDesc& desc, const void* data, s32 size, u32 flags) override;
  void SendRaw(const qotNetMsgDesc& desc, const void* data, s32 size, const qotNetConnection& connection,
               u32 flags) override;
  void SendResToAll(const qotNetMsgDesc& desc, const res::CRes& resource, u32 flags) override;
  void SendRes(const qotNetMsgDesc& desc, const res::CRes& resource, const qotNetConnection& connection,
               u32 flags) override;
  void SendPropTableToAll(const qotNetMsgDesc& desc, CPropTable& table, u32 flags) override;
  void SendPropTable(const qotNetMsgDesc& desc, CPropTable& table, const qotNetConnection& connection,
                     u32 flags) override;

  void OnConnectionClosed(qotNetConnection& connection) override;
  // The manager's answer.
  bool IsConnected() override;
  // Adds the connection (once) to the subscribers; 1.
  int Subscribe(qotNetConnection& connection) override;
  // Replays the ring, oldest first, to that connection.
  void OnSubscribed(qotNetConnection& connection) override;
  // Disabling forgets every subscriber; either way the manager republishes its enabled services.
  void SetEnabled(bool enabled) override;
  bool AcceptsFrom(const qotNetConnection& connection) override;

  virtual void RemoveSubscriber(const qotNetConnection& connection);
  // Nothing here; the screen service fills and applies its own.
  virtual bool FillProperties(CPropTable& table);
  virtual bool ApplyProperties(const CPropTable& table);

  bool IsSubscriber(const qotNetConnection& connection) const;
  const dtl::vector<qotNetConnection>& GetSubscribers() const { return mSubscribers; }
  // Messages the ring holds.
  s32 GetBufferedCount() const;
  bool IsBuffered() const { return mRingSize > 0; }

 protected:
  dtl::vector<qotNetConnection> mSubscribers;

 private:
  void Store(const qotNetMsgDesc& desc, const void* data, s32 size);
  void FreeRing();

  TBufferedMsg* mRing = nullptr;
  s32 mRingSize = 0;
  s32 mRead = 0;
  s32 mWrite = 0;
  // Registered so that both sides know the name; nothing sends it.
  qotNetMsgDesc mUnsubscribe;
};

// The base of the services of a tool build: they start disabled, and the client module enables
// those the server subscribed it to.
class CDebugService_Client : public CDebugService {
 public:
  // 0 here: only the remote-input service sends input.
  virtual int SendKey(const qot::input::TInputEvent& event);
  virtual int SendMouse(const qot::input::TInputEvent& event);
  virtual int SendInput(const qot::input::TInputEvent& event);
  virtual int SendAccelerometer(const qot::input::TInputEvent& event);
  // The connection's version check passed / the connection failed or was lost.
  virtual void OnConnected();
  virtual void OnDisconnected();
};

}  // namespace qoz::qot::dbg
