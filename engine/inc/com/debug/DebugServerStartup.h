#pragma once
// The debug server's start-up and end: the one registry of service kinds, the server manager and
// its services, made from the command line ("-DbgPort N") and the configuration ("Dbg_Server":
// "PublishName", "BindAddress", "Secret", "Services" {name: {"Params", "Enabled"}}; "Dbg_Client").
// The application calls CreateDebugServer, then ConfigureDebugServer, and DestroyDebugServices at
// its end.
#include "qot/debug/CDebugService.h"
#include "res/resLock.h"

namespace qoz::qot {
class CCommandLine;
}

namespace qoz::qot::dbg {

class CDebugMgr_NetServer;
class CRegistryDebugService;
class IDbgCommand;

// The registry, and a server manager listening on "DbgPort" (0: any free port) with the "log"
// service enabled. The listening address and secret come from the configuration's "Dbg_Server".
// False (with the reason in `error`) when the server could not start: the game runs without it.
bool CreateDebugServer(const CCommandLine& commandLine, const resLock& config, char* error, u32 errorSize);
// Publishes the server and makes its configured services, or removes it when the configuration has
// no "Dbg_Server" or has a "Dbg_Client".
void ConfigureDebugServer(const char* applicationName, const resLock& config);
// The services, then the server manager; the registry stays for a client.
void DestroyDebugServer();
void DestroyDebugServices();

// A console command of the current debug manager's "Command" service: null (nothing registered)
// while there is no debug server or it has no "Command" service.
IDbgCommand* RegisterCommand(const HashStringNS& name, IDbgCommand* command);
// Every name of that command object, in that same service.
void UnregisterCommand(IDbgCommand* command);

// Null when there is none.
dtl::vector<CDebugService_Server*>* GetServerServices();
CDebugMgr_NetServer* GetDebugServer();
CRegistryDebugService* GetCurrentRegistry();
// The engine's one active debug manager: the server here, or the client module's manager.
CDebugMgr* GetCurrentDebugMgr();
void SetCurrentDebugMgr(CDebugMgr* manager);

}  // namespace qoz::qot::dbg
