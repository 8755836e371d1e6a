// A push notification's payload comes from the gateway: its "d" entry is written as JSON text that
// always parses again (texts escaped, nesting bounded), and the tree handed to the game is made
// from it without fault.
#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/FormatConvert.h"
#include "Social/notifications/PushNotifications.h"
#include "Social/notifications/PushPayload.h"

using namespace qoz;
using namespace qoz::social::notifications;

namespace {
int gCalls = 0;
void OnNotification(const res::EditRes&, bool) { ++gCalls; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzres::ReadyGameRuntime() || size > 4096) return 0;
  // The JSON converters the game's runtime installs.
  static qot::CUtilTypes* sTypes = [] {
    auto* types = new qot::CUtilTypes();
    qot::FillFormatConverters(*types);
    return types;
  }();
  (void)sTypes;
  const char* text = reinterpret_cast<const char*>(data);
  dtl::string custom;
  CustomDataOfPayload(text, u32(size), custom);
  if (!custom.empty()) {
    cJSON* again = cJSON_ParseWithLength(custom.c_str(), custom.size());
    if (!again) abort();
    cJSON_Delete(again);
  }
  CNotificationsListener* listener = CNotificationsListener::GetInstance();
  listener->SetDelegate(&OnNotification);
  const int before = gCalls;
  listener->HandleRemoteNotification(text, u32(size), false);
  if (gCalls != before + 1) abort();
  CNotificationsListener::DestroyInstance();
  return 0;
}
