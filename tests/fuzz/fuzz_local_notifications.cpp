// "LN.bin" comes with the game's data, which downloaded content may replace: whatever a document
// holds (a binary resource or its text form), the scheduler keeps a bounded number of templates
// with bounded texts and parameter lists, fills and schedules them without reaching past its
// 1,024-byte buffers, and every delay stays inside its template's window.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Modules/Social/CSocialBridge.h"
#include "FuzzGameDocument.h"
#include "res/CRes.h"
#include "res/resLock.h"

using namespace qoz;
using TLocalNotifications = social::CSocialBridge::TLocalNotifications;

namespace {

u32 gScheduled = 0;
void Count(const char* title, const char* text, const char* button, u32, u32, u32) {
  if (!title || !text || !button || std::strlen(text) > TLocalNotifications::kMaxText) abort();
  ++gScheduled;
}
float gDraw = 0.0f;
float Draw() { return gDraw; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  TLocalNotifications::SetScheduleSink(&Count);
  TLocalNotifications::SetDraw(&Draw);
  TLocalNotifications scheduler;
  scheduler.Load(resLock(&resource));
  if (scheduler.mAlerts.size() > TLocalNotifications::kMaxAlerts) abort();
  for (const TLocalNotifications::TLN* alert : scheduler.mAlerts) {
    if (alert->mText.size() > TLocalNotifications::kMaxText || alert->mParams.size() > TLocalNotifications::kMaxParams)
      abort();
    if (alert->FilledText().size() > TLocalNotifications::kMaxText) abort();
    if (alert->mKind == TLocalNotifications::kLevel || alert->mKind == TLocalNotifications::kCashWeapon ||
        alert->mKind == TLocalNotifications::kGoldWeapon) {
      const auto* window = static_cast<const TLocalNotifications::TLN_Window*>(alert);
      if (!(window->mMinHours < window->mMaxHours) || !(window->mPercentage >= 0.0f && window->mPercentage <= 100.0f))
        abort();
      for (u32 draw : {0u, 1u, 0x7FFFFFFFu}) {
        const u32 delay = TLocalNotifications::WindowDelay(window->mMinHours, window->mMaxHours, draw);
        if (delay < window->mMinHours || delay >= window->mMaxHours) abort();
      }
    }
  }
  gScheduled = 0;
  for (float draw : {0.0f, 0.5f, 0.99999f}) {
    gDraw = draw;
    scheduler.LaunchAlert();
  }
  if (scheduler.mDevelopMode ? gScheduled != 3 * scheduler.mAlerts.size() : gScheduled > 3) abort();
  TLocalNotifications::SetScheduleSink(nullptr);
  TLocalNotifications::SetDraw(nullptr);
  return 0;
}
