#include "qot/debug/CRegistryDebugService.h"

#include "qot/debug/CDebugService.h"

namespace qoz::qot::dbg {

namespace {
constexpr const char* kKinds[] = {"Log", "Bindings", "RemoteInput", "Screen", "Command"};

CDebugService* Create(const dtl::vector<CRegistryDebugService::TCreateDebugService>& kinds, const HashStringNS& kind,
                      CDebugMgr* manager, bool server) {
  for (const CRegistryDebugService::TCreateDebugService& entry : kinds) {
    const CRegistryDebugService::TCreator& creator = server ? entry.mServer : entry.mClient;
    if (!(entry.mName == kind) || creator.is_null()) continue;
    if (CDebugService* service = creator(manager)) return service;
  }
  return nullptr;
}
}  // namespace

CRegistryDebugService::~CRegistryDebugService() { CRegistryDebugService::Shutdown(); }

bool CRegistryDebugService::Init() {
  Shutdown();
  mInitialised = true;
  if (mKinds.empty()) {
    for (const char* kind : kKinds) {
      TCreateDebugService entry;
      entry.mName = HashStringNS(kind);
      mKinds.push_back(entry);
    }
  }
  return true;
}

void CRegistryDebugService::Shutdown() { mInitialised = false; }

CDebugService* CRegistryDebugService::CreateServer(const HashStringNS& kind, CDebugMgr* manager) const {
  return Create(mKinds, kind, manager, true);
}

CDebugService* CRegistryDebugService::CreateClient(const HashStringNS& kind, CDebugMgr* manager) const {
  return Create(mKinds, kind, manager, false);
}

bool CRegistryDebugService::SetCreators(const HashStringNS& kind, const TCreator& client, const TCreator& server) {
  for (TCreateDebugService& entry : mKinds) {
    if (!(entry.mName == kind)) continue;
    entry.mClient = client;
    entry.mServer = server;
    return true;
  }
  return false;
}

}  // namespace qoz::qot::dbg
