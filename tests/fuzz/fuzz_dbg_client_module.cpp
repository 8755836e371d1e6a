// What a debug server and the hosts of the local network hand the debug client module: subscription
// answers ("MsgSuscribeResponse") and the published services of found applications ("Dbg_Services",
// which any host may publish), fed to a module with its client services in each of its states. The
// first byte picks the state; then records of a kind byte, a 16-bit little-endian length and that
// many bytes: 0 an answer (a resource), 1 a published list (names separated by NUL bytes) reported
// as changed, 2 the same list as a new application (the services table is rebuilt), 3 a browser
// report of the kind in the first byte, 4 a connection result. Nothing may crash, read out of
// bounds or hold work beyond what the input carries.
#include <cstdint>
#include <memory>

#include "com/debug/CDebugClientModule.h"
#include "com/debug/DebugServerStartup.h"
#include "com/zeroconf/CNetZeroConfServiceBrowserMCastImp.h"
#include "qot/debug/CDebugService.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/modules/CCommandLine.h"
#include "qot/net/Net.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/ParseText.h"
#include "res/UtilTypesFill.h"
#include "res/resLock.h"
#include "support/NoDnsSd.h"

using namespace qoz;
using gut::CDebugClientModule;
using NS = qot::HashStringNS;

namespace {

struct TWorld {
  qotQueueManager queues;
  std::unique_ptr<qot::CUtilTypes> types;
  res::CRes* config = nullptr;
  CDebugClientModule* module = nullptr;
  qot::INetServiceBrowser* browser = nullptr;
  qotNetServiceBrowser held;

  TWorld() {
    qot::mem::RegisterDefaultFactories();
    qot::mem::InstallAllocators();
    qot::CHStrMgr::Init();
    CreatePropHolder();
    types = std::make_unique<qot::CUtilTypes>();
    res::FillUtilTypes(*types);
    qot::FillFormatConverters(*types);
    if (!qot::CreateQueueManager(queues, 1)) __builtin_trap();
    qot::SetQueueManager(queues);
    qot::NetInit();
    sal::SetDnsSdOps(&test::TNoDnsSd::kOps);
    sal::SetZeroConfMCastSocketFactory([](const sal::TSocketListener&) -> sal::ISocket* { return nullptr; });
    res::EditRes edit;
    const char text[] =
        "{ .Dbg_Client { .Services { .Screen { .Enabled 1 } .RemoteInput { .Enabled 1 } .Log { .Enabled 1 } } } }";
    qot::CMemInputStream in(text, u32(sizeof text - 1));
    if (!res::ParseTextToEditRes(&in, edit)) __builtin_trap();
    config = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    config->AddRef();
    if (!res::EditRes::ToRes(edit, *config)) __builtin_trap();
    // The registry of service kinds; the server itself goes at once, as for any client.
    qot::CCommandLine commandLine;
    char error[128];
    qot::dbg::CreateDebugServer(commandLine, resLock(config), error, sizeof error);
    qot::dbg::ConfigureDebugServer("Fuzz", resLock(config));
    module = cfg::CreateObject<CDebugClientModule>(0);
    module->UseConfiguration(resLock(config));
    if (module->Init() != 1 || module->GetServices().size() != 3) __builtin_trap();
    browser = cfg::CreateObject<qot::INetServiceBrowser>(0);
    held = qotNetServiceBrowser(browser);
    module->SetBrowser(held);
  }
};

qotNetServiceDesc Published(u64 id, const u8* bytes, u32 size) {
  qotNetServiceDesc desc;
  desc.mId = qotNetInt64(static_cast<unsigned long long>(id));
  desc.mName = NS("fuzzed");
  dtl::vector<NS> names;
  for (u32 start = 0; start < size;) {
    u32 end = start;
    while (end < size && bytes[end]) ++end;
    names.push_back(NS(reinterpret_cast<const char*>(bytes + start), end - start));
    start = end + 1;
  }
  desc.mUserData.AddUnique<dtl::vector<NS>>(NS("Dbg_Services"), names, true);
  return desc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  static TWorld* world = new TWorld();
  CDebugClientModule& module = *world->module;
  world->browser->mFound.clear();
  const auto state = CDebugClientModule::EState(data[0] % 6);
  module.EnterState(state);
  // The connection the module took: the id the published lists name.
  qotNetServiceDesc connected;
  connected.mId = qotNetInt64(7ull);
  for (size_t at = 1; at + 3 <= size;) {
    const u8 kind = data[at];
    const u32 length = u32(data[at + 1]) | (u32(data[at + 2]) << 8);
    at += 3;
    const u32 count = length < size - at ? length : u32(size - at);
    const u8* bytes = data + at;
    at += count;
    qotNetConnection nobody;
    switch (kind % 5) {
      case 0: {
        const qotNetData payload =
            qotNetData::CreateWithData(dtl::TypeId<res::CRes>::Get(), qot::kNetDataVariable, bytes, s32(count));
        res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
        resource->AddRef();
        if (payload.IsValid() && payload.ToRes(*resource)) {
          resLock root(resource);
          if (root.IsValid()) module.OnSubscribeResponse(nobody, root);
        }
        resource->ReleaseRef();
        break;
      }
      case 1: {
        qotNetServiceDesc desc = Published(7, bytes, count);
        module.OnPublishedServicesChanged(desc);
        break;
      }
      case 2: {
        if (world->browser->mFound.size() < 8) world->browser->mFound.push_back(Published(9, bytes, count));
        qotNetServiceBrowser handle(world->browser);
        module.OnBrowserEvent(handle, &world->browser->mFound.back(), NetServiceBrowser::eFound);
        break;
      }
      case 3: {
        qotNetServiceBrowser handle(world->browser);
        module.OnBrowserEvent(handle, &connected, NetServiceBrowser::EResult(count ? bytes[0] % 4 : 0));
        break;
      }
      default:
        module.OnConnectionResult(count ? bytes[0] % 5 : 0);
        break;
    }
  }
  // Back to browsing for the next input, the services as the server left them.
  module.EnterState(CDebugClientModule::kFailed);
  module.DoMenu();
  for (qot::dbg::CDebugService_Client* service : module.GetServices()) service->SetEnabled(false);
  return 0;
}
