// A push notification's custom data, as the push layer makes a tree of it, reaches the game's push
// callback: the bounds on depth, cells and text decide without fault, and a tree they let through
// always has its JSON text whole within the bound.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Modules/Multiplayer/InvitationScriptFunctions.h"
#include "FuzzGameDocument.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzres::ReadyGameRuntime() || size > 8192) return 0;
  static qot::CUtilTypes* sTypes = [] {
    auto* types = new qot::CUtilTypes();
    qot::FillFormatConverters(*types);
    return types;
  }();
  (void)sTypes;
  char* text = static_cast<char*>(std::malloc(size + 1));
  if (!text) return 0;
  std::memcpy(text, data, size);
  text[size] = 0;
  res::EditRes tree;
  qot::JSONToEditRes(&tree, text);
  std::free(text);
  char json[game::script::kMaxPushPayloadText];
  if (game::script::IsPushPayloadBounded(tree, json) && std::strlen(json) >= sizeof json) abort();
  // Without the application's channel the callback only says what it got.
  game::script::CallbackForPushNotifications(tree, false);
  return 0;
}
