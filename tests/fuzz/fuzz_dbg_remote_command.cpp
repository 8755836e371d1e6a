// A debug tool's "RemoteCommand" as the debug server's command service runs it, with "help" and
// the eight developer commands listed: any bytes as a resource payload must run a command (the
// application being absent, each only answers) or nothing, and the reply stays bounded.
#include <cstdint>

#include "com/debug/CDbgCommands.h"
#include "com/debug/CDebugService_ServerCommand.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::qot::dbg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static CDebugService_ServerCommand* sService = [] {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    static CDebugMgr manager;
    static qoztest::CDbgCommands commands;
    auto* service = new CDebugService_ServerCommand();
    if (!service->Init(&manager)) __builtin_trap();
    for (u32 i = 0; i < qoztest::CDbgCommands::GetCommandCount(); ++i)
      service->AddCommand(qot::HashStringNS(qoztest::CDbgCommands::GetCommandName(i)), &commands);
    return service;
  }();
  const qotNetData payload =
      qotNetData::CreateWithData(dtl::TypeId<res::CRes>::Get(), qot::kNetDataVariable, data, s32(size));
  res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  resource->AddRef();
  if (payload.IsValid() && payload.ToRes(*resource)) sService->RunRequest(resLock(resource));
  resource->ReleaseRef();
  return 0;
}
