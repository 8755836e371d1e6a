// A developer tool's commands reach the tools module as the JSON of a WebSocket text (at most the
// largest message the server takes): the module reads "command" and "item_name" within their bounds,
// answers only what it knows, and buys only items the catalogue has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Modules/Tools/CToolsGameModule.h"
#include "FuzzFormatTypes.h"
#include "Game/CChannel.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "WebSockets/WebSocketProtocol.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/ParseText.h"

using namespace qoz;
using namespace qoz::game;

namespace {

struct TSink : CWeakRefTarget {
  void OnSend(const TMsgWebSocketSendCommand* m) {
    if (!m->mCommand || m->mCommand->IsEmpty()) __builtin_trap();
  }
  void OnBuy(const TMsgBuyRequest* m) {
    if (!CShopInventory::Get()->FindItemById(u32(m->mItem)) || m->mFlags != 20u) __builtin_trap();
  }
};

CToolsGameModule* Module() {
  static CChannel* sApplication = nullptr;
  static TSink sSink;
  static res::CRes sCatalogue;
  static CToolsGameModule* sModule = [] {
    fuzz::FormatTypes();
    const char* text =
        "{ .shop_items { .hood { .name \"hood\" .display_name \"%s%n\" .level 1 .price 3 .coin Grind .slot head }"
        " .rifle { .name \"rifle\" .level 1 .price 30 .coin Grind .slot weapon .icon \"gui/rifle\" } } }";
    qot::CMemInputStream in(text, u32(std::strlen(text)));
    res::EditRes tree;
    if (res::ParseTextToEditRes(&in, tree) && res::EditRes::ToRes(tree, sCatalogue))
      CShopInventory::Get()->Load(resLock(&sCatalogue));
    sApplication = new CChannel("Application");
    sApplication->RegisterCallback<TMsgBuyRequest>(&sSink, &TSink::OnBuy);
    auto* module = new CToolsGameModule();
    // No server: the fuzzer speaks to the handler as the manager would.
    module->ConfigureInvalid("fuzzing", [](const char*, bool) {});
    module->Init();
    module->GetChannel().RegisterCallback<TMsgWebSocketSendCommand>(&sSink, &TSink::OnSend);
    return module;
  }();
  return sModule;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CToolsGameModule* module = Module();
  if (size > kWsMaxMessage) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  res::EditRes command;
  qot::JSONToEditRes(&command, text.c_str());
  const res::CEditResRef root = command.GetRoot();
  TMsgWebSocketCommandReceived received;
  received.mCommand = &root;
  module->GetChannel().SendMessage(received);
  return 0;
}
