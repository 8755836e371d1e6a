#pragma once
// The network side of the debug manager: message descriptions from one connection's registry,
// handlers per message name in three tables by payload (raw bytes, a resource, a property table),
// dispatch of what arrives to the handlers of enabled services, and the sends. The server and
// client managers set the connection. Built with the resource module, which reads and writes the
// resource and property-table payloads.
#include "qot/debug/CDebugMgr.h"

namespace qoz::qot::dbg {

class CDebugMgr_Net : public CDebugMgr {
 public:
  template <class THandler>
  struct TEntry {
    qotNetMsgDesc mDesc;
    dtl::vector<THandler> mHandlers;
    // The service that registered the first handler; may be null.
    CDebugService* mService = nullptr;
    // Its owner went away while the entry stayed: the message is dropped as for a disabled owner.
    bool mOwnerGone = false;
  };
  using TResponse = TEntry<TRawHandler>;
  using TResResponse = TEntry<TResHandler>;
  using TPropTableResponse = TEntry<TPropTableHandler>;

  CDebugMgr_Net() = default;
  ~CDebugMgr_Net() override;

  // The core Init; on failure everything is shut down again.
  bool Init();
  void Shutdown() override;
  void RemoveService(CDebugService* service) override;

  qotNetMsgDesc GetMsgDesc(const char* name, const dtl::TTypeIdInfo* type) override;
  qotNetMsgDesc GetMsgDescRes(const char* name) override;
  qotNetMsgDesc GetMsgDescPropTable(const char* name) override;
  void SendRaw(const qotNetMsgDesc& desc, const void* data, s32 size, const qotNetConnection& connection,
               u32 flags) override;
  void SendRes(const qotNetMsgDesc& desc, const res::CRes& resource, const qotNetConnection& connection,
               u32 flags) override;
  void SendPropTable(const qotNetMsgDesc& desc, CPropTable& table, const qotNetConnection& connection,
                     u32 flags) override;
  void SetConnectionFlags(const qotNetConnection& connection, u8 first, u8 second) override;
  qotNetMsgDesc RegisterRawHandler(const char* name, const TRawHandler& handler, CDebugService* service) override;
  void UnregisterRawHandler(const qotNetMsgDesc& desc, const TRawHandler& handler) override;
  qotNetMsgDesc RegisterResHandler(const char* name, const TResHandler& handler, CDebugService* service) override;
  void UnregisterResHandler(const qotNetMsgDesc& desc, const TResHandler& handler) override;
  qotNetMsgDesc RegisterPropTableHandler(const char* name, const TPropTableHandler& handler,
                                         CDebugService* service) override;
  void UnregisterPropTableHandler(const qotNetMsgDesc& desc, const TPropTableHandler& handler) override;

  // The delegate every registered description carries.
  void Dispatch(qotNetResponseParams* params);
  // After the connection was replaced (a server's new listener has a registry of its own): every
  // handler's message is looked up again by name in the new registry, so the services still hear
  // what arrives. Descriptions kept from the old registry still unregister and send, by name.
  void RebindHandlers();

  void SetConnection(const qotNetConnection& connection) { mConnection = connection; }
  const qotNetConnection& GetConnection() const { return mConnection; }
  qotNetMsgDescContainer& GetMsgDescContainer() { return mContainer; }

  const dtl::vector<TResponse>& GetRawResponses() const { return mRaw; }
  const dtl::vector<TResResponse>& GetResResponses() const { return mRes; }
  const dtl::vector<TPropTableResponse>& GetPropTableResponses() const { return mPropTables; }

 private:
  template <class THandler>
  qotNetMsgDesc Register(dtl::vector<TEntry<THandler>>& table, const qotNetMsgDesc& desc, const THandler& handler,
                         CDebugService* service);
  template <class THandler>
  void Unregister(dtl::vector<TEntry<THandler>>& table, const qotNetMsgDesc& desc, const THandler& handler);
  template <class THandler>
  void Tidy(dtl::vector<TEntry<THandler>>& table);
  template <class THandler>
  void ReleaseTable(dtl::vector<TEntry<THandler>>& table);
  template <class THandler, class TCall>
  void Deliver(dtl::vector<TEntry<THandler>>& table, u16 id, const qotNetConnection& from, TCall&& call);
  TNetMsgHandler Dispatcher() { return TNetMsgHandler(this, &CDebugMgr_Net::Dispatch); }
  template <class THandler>
  void Rebind(dtl::vector<TEntry<THandler>>& table);
  // The description of the same message in the current connection's registry.
  qotNetMsgDesc Current(const qotNetMsgDesc& desc) const;

  qotNetConnection mConnection;
  qotNetMsgDescContainer mContainer;
  dtl::vector<TResponse> mRaw;
  dtl::vector<TResResponse> mRes;
  dtl::vector<TPropTableResponse> mPropTables;
  // While a dispatch runs, removals only empty their slots; the tables are tidied when it ends.
  u32 mDispatching = 0;
  bool mUntidy = false;
};

}  // namespace qoz::qot::dbg
