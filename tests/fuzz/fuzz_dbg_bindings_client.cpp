// A debug server's bindings messages as the client's bindings service reads them, one input a
// sequence of messages against a connected service: each record is a kind byte (which message), a
// 16-bit little-endian length and that many payload bytes (raw bytes, or a resource for the table
// messages); a kind of 22 and up runs the service's Update instead. Each input starts a new session.
// Nothing may crash, read out of bounds or hold memory or work beyond what the input carries.
#include <cstdint>
#include <memory>

#include "qot/bindings/CExpose.h"
#include "qot/bindings/TBindManager.h"
#include "qot/debug/CDebugService_ClientBindings.h"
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

struct TWorld {
  std::unique_ptr<qot::CUtilTypes> types;
  CDebugMgr manager;
  CDebugService_ClientBindings service;
  TWorld() {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    types = std::make_unique<qot::CUtilTypes>();
    res::FillUtilTypes(*types);
    qot::FillFormatConverters(*types);
    qot::CreateBindings();
    qot::CreateExposeCore();
    if (!service.Init(&manager)) __builtin_trap();
  }
};

void Feed(CDebugService_ClientBindings& s, u8 kind, const u8* bytes, s32 size) {
  qotNetConnection nobody;
  using S = CDebugService_ClientBindings;
  static void (S::*const kRaw[])(qotNetConnection&, const u8*, s32) = {
      &S::OnDettachBinding,      &S::OnDeleteBinding,   &S::OnFocusAttachedControl, &S::OnStopLoadingLock,
      &S::OnRegisterImage,       &S::OnUnRegisterImage, &S::OnRefreshBindingsType,  &S::OnBeginLayoutEdit,
      &S::OnEndLayoutEdit,       &S::OnIsInsideLayoutEdit};
  static void (S::*const kRes[])(qotNetConnection&, resLock&) = {
      &S::OnRefreshAttach,    &S::OnAttachBinding,    &S::OnBindingActions,  &S::OnBindingProperties,
      &S::OnQueryUserValue,   &S::OnStartLoadingLock, &S::OnSetFileSystemRoot, &S::OnSendAttachCmd,
      &S::OnRefreshBinding,   &S::OnEventHandlerResponse, &S::OnDoActionResponse};
  constexpr u8 kRawCount = sizeof kRaw / sizeof kRaw[0];
  constexpr u8 kResCount = sizeof kRes / sizeof kRes[0];
  if (kind < kRawCount) {
    (s.*kRaw[kind])(nobody, bytes, size);
    return;
  }
  if (kind > kRawCount + kResCount) {
    s.Update();
    return;
  }
  const qotNetData payload =
      qotNetData::CreateWithData(dtl::TypeId<res::CRes>::Get(), qot::kNetDataVariable, bytes, size);
  res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  resource->AddRef();
  if (payload.IsValid() && payload.ToRes(*resource)) {
    resLock root(resource);
    if (root.IsValid()) {
      if (kind < kRawCount + kResCount) {
        (s.*kRes[kind - kRawCount])(nobody, root);
      } else {
        CPropTable box;
        box.CreateBody();
        if (CPropTable::LoadFromResWithin(box, root, u32(size))) s.OnShowMsgBox(nobody, box);
      }
    }
  }
  resource->ReleaseRef();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 262144) return 0;
  static TWorld* sWorld = new TWorld();
  CDebugService_ClientBindings& s = sWorld->service;
  s.OnConnected();
  size_t at = 0;
  while (at + 3 <= size) {
    const u8 kind = data[at];
    const u32 length = u32(data[at + 1]) | u32(data[at + 2]) << 8;
    at += 3;
    const u32 n = length < size - at ? length : u32(size - at);
    Feed(s, kind, data + at, s32(n));
    at += n;
  }
  // The session ends: mirrors, proxies, attaches and queued work all go.
  s.OnDisconnected();
  s.Update();
  return 0;
}
