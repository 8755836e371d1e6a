// A debug client's bindings requests and handler messages as the debug server's bindings service
// reads them, against a service holding a sample object (sent, so its handle is known), an attach
// with an event handler and a root: the first byte picks the message, the rest is its payload
// (a resource, or the raw answer byte). Nothing may crash, read out of bounds or run unbounded.
#include <cstdint>
#include <memory>

#include "qot/bindings/CExpose.h"
#include "qot/bindings/TBindManager.h"
#include "qot/debug/CDebugService_ServerBindings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"
#include "res/FormatConvert.h"
#include "res/UtilTypesFill.h"
#include "res/resLock.h"

using namespace qoz;
using namespace qoz::qot::dbg;

namespace {

struct TSample {
  int health = 10;
  void OnEvent(CPropTable& params) { params.AddUnique<int>(qot::HashStringNS("Seen"), 1, true); }
  void OnAttach(const qot::HashStringNS&) {}
};

bool GetProps(u32, CPropTable& out, const void* object) {
  out.Add<int>(qot::HashStringNS("Health"), static_cast<const TSample*>(object)->health);
  return true;
}
bool SetProps(u32, CPropTable& in, void* object) {
  if (const int* health = in.FindValue<int>(qot::HashStringNS("Health"))) static_cast<TSample*>(object)->health = *health;
  return true;
}
bool DoAction(u32, CPropTable& params, void*, const qot::HashStringNS&) {
  params.AddUnique<int>(qot::HashStringNS("Done"), 1, true);
  return true;
}

struct TWorld {
  std::unique_ptr<qot::CUtilTypes> types;
  CDebugMgr manager;
  CDebugService_ServerBindings service;
  TSample sample;
  TWorld() {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    types = std::make_unique<qot::CUtilTypes>();
    res::FillUtilTypes(*types);
    qot::FillFormatConverters(*types);
    qot::CreateBindings();
    qot::CreateExposeCore();
    qot::TBindingMethods methods;
    methods.mGetProperties = qot::TBindGetHandler(&GetProps);
    methods.mSetProperties = qot::TBindSetHandler(&SetProps);
    methods.mGetActions = qot::TBindGetHandler(&GetProps);
    methods.mDoAction = qot::TBindActionHandler(&DoAction);
    qot::RegisterBindings(dtl::TypeId<TSample>::Id(), methods);
    if (!service.Init(&manager)) __builtin_trap();
    qotBB_Attach panel;
    panel.SetAttachId(qot::HashStringNS("panel"));
    panel.GetTable().Add<qotBindedObj>(qot::HashStringNS("Value"), qotBindedObj::Make(&sample));
    panel.GetTable().Add<TExposerEventHandler>(qot::HashStringNS("OnClick"), TExposerEventHandler(&sample, &TSample::OnEvent));
    panel.GetTable().Add<TAttachEventHandler>(qot::HashStringNS("OnOpen"), TAttachEventHandler(&sample, &TSample::OnAttach));
    service.GetRemoteForm().Remember(qotBindedObj::Make(&sample));
    CPropTable copy = panel.GetTable().Clone();
    service.GetRemoteForm().Write(copy, qot::HashStringNS("panel"));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static TWorld* sWorld = new TWorld();
  CDebugService_ServerBindings& s = sWorld->service;
  qotNetConnection nobody;
  const u8 which = data[0] % 11;
  if (which == 10) {
    s.OnIsInsideLayoutEditRes(nobody, data + 1, s32(size - 1));
    return 0;
  }
  const qotNetData payload =
      qotNetData::CreateWithData(dtl::TypeId<res::CRes>::Get(), qot::kNetDataVariable, data + 1, s32(size - 1));
  res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  resource->AddRef();
  if (payload.IsValid() && payload.ToRes(*resource)) {
    resLock root(resource);
    if (root.IsValid()) {
      switch (which) {
        case 0: s.OnRequestActions(nobody, root); break;
        case 1: s.OnRequestProperties(nobody, root); break;
        case 2: s.OnDoSetProperties(nobody, root); break;
        case 3: s.OnDoBindingAction(nobody, root); break;
        case 4: s.OnQueryUserValueRes(nobody, root); break;
        case 5: s.OnAttachEvent(nobody, root); break;
        case 6: s.OnPropertyChanged(nobody, root); break;
        case 7: s.OnActionChanged(nobody, root); break;
        case 8: s.OnTreeNodeEvent(nobody, root); break;
        default: s.OnExposerEvent(nobody, root); break;
      }
    }
  }
  resource->ReleaseRef();
  return 0;
}
