// The telemetry service's answer applied to an upload of ten events: categories of ids, removed or
// kept by the error handling; whatever the answer, the provider's counts stay consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gut/online/CTelemetryRestModule.h"
#include "FuzzFormatTypes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

namespace {
using namespace qoz;

class CFuzzTelemetry : public CTelemetryRestModule {
 public:
  TTypeKey GetTypeId() override { return dtl::TypeId<CFuzzTelemetry>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS("FuzzTelemetry"); }
  using CTelemetryRestModule::OnUploadResult;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FormatTypes();
  res::EditRes answer;
  if (!CRestApi::ReadAnswer(data, u32(size), answer)) return 0;
  CFuzzTelemetry m;
  res::EditRes rules;
  qot::JSONToEditRes(&rules, R"({"ok":{"retry":false},"busy":{"retry":true}})");
  m.Configure("http://127.0.0.1/telemetry", 0, 5000, 10, 5000, true, rules.GetRoot(), 100);
  for (int i = 0; i < 12; ++i) {
    res::EditRes e;
    qot::JSONToEditRes(&e, R"({"event":"shot","uid":"u"})");
    m.AddEvent(e.GetRoot());
  }
  res::EditRes batch;
  res::CEditResRef root = batch.GetRoot();
  m.GetProvider().GetQueuedEvents(root, 10);
  res::CEditResRef response = answer.GetRoot();
  m.OnUploadResult(response, (size & 1) != 0, 12);
  // The queued count is the number of unsent events with a uid.
  u32 queued = 0;
  for (u32 id = 0; id < 12; ++id)
    if (const TTelemetryEvent* e = m.GetProvider().Find(id); e && !e->mSent) ++queued;
  if (queued != m.GetProvider().GetQueuedCount()) abort();
  return 0;
}
