#pragma once
// The one registry of remote-debugging service kinds: "Log", "Bindings", "RemoteInput", "Screen"
// and the server-only "Command". Each kind has a creator per side; a creator makes a service
// already attached to the manager it is given. A kind whose side has no creator (yet) creates
// nothing.
#include "qot/debug/CDebugMgr.h"

namespace qoz::qot::dbg {

class CRegistryDebugService {
 public:
  using TCreator = dtl::delegate<CDebugService*(CDebugMgr*)>;

  struct TCreateDebugService {
    TCreator mClient;
    TCreator mServer;
    HashStringNS mName;
  };

  CRegistryDebugService() = default;
  virtual ~CRegistryDebugService();
  CRegistryDebugService(const CRegistryDebugService&) = delete;
  CRegistryDebugService& operator=(const CRegistryDebugService&) = delete;

  // Appends the five built-in kinds (once: a second Init keeps the list it has). True.
  bool Init();
  // Clears the initialised flag; the kinds stay.
  virtual void Shutdown();
  bool IsInitialised() const { return mInitialised; }

  // The first service that a creator of that kind makes on that side, or null.
  CDebugService* CreateServer(const HashStringNS& kind, CDebugMgr* manager) const;
  CDebugService* CreateClient(const HashStringNS& kind, CDebugMgr* manager) const;

  // Gives a kind its creators (an empty delegate: none on that side); false for a kind not listed.
  bool SetCreators(const HashStringNS& kind, const TCreator& client, const TCreator& server);

  const dtl::vector<TCreateDebugService>& GetKinds() const { return mKinds; }

 private:
  bool mInitialised = false;
  dtl::vector<TCreateDebugService> mKinds;
};

}  // namespace qoz::qot::dbg
