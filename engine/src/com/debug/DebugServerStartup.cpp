#include "com/debug/DebugServerStartup.h"

#include "com/debug/CDebugMgr_NetServer.h"
#include "com/debug/CDebugService_ServerCommand.h"
#include "com/debug/CDebugService_ServerLog.h"
#include "qot/debug/CDebugService_ClientBindings.h"
#include "qot/debug/CDebugService_ClientLog.h"
#include "qot/debug/CDebugService_ServerBindings.h"
#include "qot/debug/CDebugService_ClientScreen.h"
#include "qot/debug/CDebugService_RemoteInput.h"
#include "qot/debug/CDebugService_ServerScreen.h"
#include "qot/debug/CRegistryDebugService.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CCommandLine.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

namespace {

// What the start-up owns, from CreateDebugServer to DestroyDebugServices.
CRegistryDebugService* gRegistry = nullptr;
CRegistryDebugService* gCurrentRegistry = nullptr;
CDebugMgr_NetServer* gServer = nullptr;
CDebugMgr* gCurrentMgr = nullptr;
dtl::vector<CDebugService_Server*>* gServices = nullptr;

CDebugService_Server* CreateServerService(const HashStringNS& name) {
  if (!gCurrentRegistry || !gServer) return nullptr;
  // The registry's server creators make server services only.
  return static_cast<CDebugService_Server*>(gCurrentRegistry->CreateServer(name, gServer));
}

template <class TService>
CDebugService* MakeService(CDebugMgr* manager) {
  TService* service = cfg::CreateObject<TService>(0);
  if (service && !service->Init(manager)) {
    cfg::DestroyObject(0, service);
    service = nullptr;
  }
  return service;
}

// The services of both sides ("Command" is the server's only).
void SetServiceCreators(CRegistryDebugService& registry) {
  registry.SetCreators(HashStringNS("Log"), CRegistryDebugService::TCreator(&MakeService<CDebugService_ClientLog>),
                       CRegistryDebugService::TCreator(&MakeService<CDebugService_ServerLog>));
  registry.SetCreators(HashStringNS("Bindings"),
                       CRegistryDebugService::TCreator(&MakeService<CDebugService_ClientBindings>),
                       CRegistryDebugService::TCreator(&MakeService<CDebugService_ServerBindings>));
  registry.SetCreators(HashStringNS("Command"), CRegistryDebugService::TCreator(),
                       CRegistryDebugService::TCreator(&MakeService<CDebugService_ServerCommand>));
  registry.SetCreators(HashStringNS("RemoteInput"),
                       CRegistryDebugService::TCreator(&MakeService<CDebugService_ClientRemoteInput>),
                       CRegistryDebugService::TCreator(&MakeService<CDebugService_ServerRemoteInput>));
  registry.SetCreators(HashStringNS("Screen"),
                       CRegistryDebugService::TCreator(&MakeService<CDebugService_ClientScreen>),
                       CRegistryDebugService::TCreator(&MakeService<CDebugService_ServerScreen>));
}

CDebugService_ServerCommand* CurrentCommandService() {
  CDebugMgr* manager = gCurrentMgr;
  // A client manager lists no command service; another service under that name takes none.
  return manager ? dynamic_cast<CDebugService_ServerCommand*>(manager->FindService(HashStringNS("Command"))) : nullptr;
}

bool CopySetting(char* out, u32 size, const char* text) { return sal::StrCopy(out, s32(size), text) != nullptr; }

}  // namespace

bool CreateDebugServer(const CCommandLine& commandLine, const resLock& config, char* error, u32 errorSize) {
  if (error && errorSize) error[0] = 0;
  int port = 0;
  commandLine.GetOptionInt("DbgPort", &port, 0);
  if (!gRegistry) gRegistry = cfg::CreateObject<CRegistryDebugService>(0);
  if (gRegistry && gRegistry->Init()) {
    gCurrentRegistry = gRegistry;
    SetServiceCreators(*gRegistry);
  }
  if (port < 0 || port > 0xFFFF) {
    if (error) sal::SPrintf(error, s32(errorSize), "-DbgPort %d is not a port number (0 to 65535)", port);
    return false;
  }
  TDebugServerSettings settings;
  const resLock section = config.DictFind("Dbg_Server");
  if (const char* bind = section.DictFind("BindAddress").AsString(nullptr)) {
    if (!CopySetting(settings.mBind, sizeof settings.mBind, bind)) {
      if (error) sal::SPrintf(error, s32(errorSize), "\"BindAddress\" is not an IPv4 address");
      return false;
    }
  }
  if (const char* secret = section.DictFind("Secret").AsString(nullptr)) {
    if (!CopySetting(settings.mSecret, sizeof settings.mSecret, secret)) {
      if (error)
        sal::SPrintf(error, s32(errorSize), "\"Secret\" is longer than %u characters",
                     TDebugServerSettings::kSecretSize - 1);
      return false;
    }
  }
  if (!gServer) gServer = cfg::CreateObject<CDebugMgr_NetServer>(0);
  if (!gServer) return false;
  gServer->Configure(settings);
  if (!gServer->Init(u16(port))) {
    if (error) sal::SPrintf(error, s32(errorSize), "%s", gServer->GetStartError());
    return false;
  }
  gCurrentMgr = gServer;
  gServices = cfg::CreateObject<dtl::vector<CDebugService_Server*>>(0);
  if (!gServices) return true;
  if (CDebugService_Server* log = CreateServerService(HashStringNS("log"))) {
    gServices->push_back(log);
    log->SetEnabled(true);
  }
  return true;
}

void ConfigureDebugServer(const char* applicationName, const resLock& config) {
  if (!gServices || !gServer || !config.IsValid()) return;
  const resLock section = config.DictFind("Dbg_Server");
  if (section.GetType() != res::TYPE_DICT || config.DictFind("Dbg_Client").GetType() == res::TYPE_DICT) {
    DestroyDebugServer();
    return;
  }
  // The publication is multicast on every interface; "Publish" 0 keeps a run (a test's, say) off the LAN.
  if (section.DictFind("Publish").AsUInt(1) != 0)
    gServer->PublishService(section.DictFind("PublishName").AsString(""), applicationName ? applicationName : "");
  const resLock services = section.DictFind("Services");
  if (services.GetType() != res::TYPE_DICT) return;
  for (u32 i = 0; i < services.GetSize(); ++i) {
    const HashStringNS name = services.DictKey(i).AsId(HashStringNS());
    if (name.IsEmpty()) continue;
    CDebugService_Server* service = nullptr;
    for (CDebugService_Server* known : *gServices)
      if (known && known->GetName() == name) service = known;
    if (!service) {
      service = CreateServerService(name);
      if (!service) continue;
      gServices->push_back(service);
    }
    const resLock entry = services.DictVal(i);
    const resLock params = entry.DictFind("Params");
    if (params.GetType() == res::TYPE_DICT) service->Configure(params);
    service->SetEnabled(entry.DictFind("Enabled").AsUInt(0) != 0);
  }
}

void DestroyDebugServer() {
  if (gServices) {
    for (CDebugService_Server* service : *gServices) cfg::DestroyObject(0, service);
    cfg::DestroyObject(0, gServices);
    gServices = nullptr;
  }
  if (gServer) {
    if (gCurrentMgr == gServer) gCurrentMgr = nullptr;
    cfg::DestroyObject(0, gServer);
    gServer = nullptr;
  }
}

void DestroyDebugServices() {
  DestroyDebugServer();
  cfg::DestroyObject(0, gRegistry);
  gRegistry = nullptr;
  gCurrentRegistry = nullptr;
}

IDbgCommand* RegisterCommand(const HashStringNS& name, IDbgCommand* command) {
  CDebugService_ServerCommand* service = CurrentCommandService();
  return service ? service->AddCommand(name, command) : nullptr;
}

void UnregisterCommand(IDbgCommand* command) {
  if (CDebugService_ServerCommand* service = CurrentCommandService()) service->RemoveCommand(command);
}

dtl::vector<CDebugService_Server*>* GetServerServices() { return gServices; }
CDebugMgr_NetServer* GetDebugServer() { return gServer; }
CRegistryDebugService* GetCurrentRegistry() { return gCurrentRegistry; }
CDebugMgr* GetCurrentDebugMgr() { return gCurrentMgr; }
void SetCurrentDebugMgr(CDebugMgr* manager) { gCurrentMgr = manager; }

}  // namespace qoz::qot::dbg
