// The community document may come with downloaded content: whatever a document holds (a binary
// resource or its text form), read as the social request queue's configuration with every service's
// executor present, the queue keeps one entry per service at most, bounded names, a positive
// time-out and cap, and lists within the cap while requests are queued and dispatched.
#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "Social/CPriorityQueues.h"
#include "res/CRes.h"
#include "res/resLock.h"
#include "sal/crt.h"

using namespace qoz;
using namespace qoz::social;

namespace {

// Starts every request and ends each one at once.
class TAnswerAll : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override {
    if (queue.BeginRequest(service)) queue.FinishRequest();
  }
  ECompletion OnCompletion(CPriorityQueues&, const qot::HashStringNS&, const qot::HashStringNS&) override {
    return kNoMatch;
  }
};

bool Offline() { return false; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  static TAnswerAll service;
  CPriorityQueues* queue = CPriorityQueues::GetInstance();
  for (u32 t = 0; t < CPriorityQueues::kServiceCount; ++t) queue->SetService(t, &service);
  if (size & 1) queue->SetNetworkProbe(dtl::delegate<bool()>(&Offline));
  queue->ReadConfiguration(resLock(&resource));

  if (queue->GetEntryCount() > CPriorityQueues::kServiceCount) abort();
  bool seen[CPriorityQueues::kServiceCount] = {};
  for (u32 i = 0; i < queue->GetEntryCount(); ++i) {
    const u32 type = queue->GetEntry(i).mServiceType;
    if (type >= CPriorityQueues::kServiceCount || seen[type] || !queue->IsServiceSetUp(type)) abort();
    seen[type] = true;
  }
  for (const qot::HashStringNS* name :
       {&queue->GetAutoNickAccount(), &queue->GetActionWhenIDReceived(), &queue->GetActionWhenLogin()})
    if (sal::StrLen(name->c_str()) > CPriorityQueues::kMaxNameLength) abort();
  if (queue->GetTimeOut() == 0 || queue->GetListCap() == 0) abort();

  for (u32 i = 0; i < 40; ++i) {
    queue->StartLogin();
    queue->Tweet("fuzz");
    queue->ShortenURL("http://127.0.0.1/");
    queue->SendMetric(0, "fuzz", false, false, nullptr, nullptr, nullptr);
    queue->AskFacebookUserID();
    queue->Update(i * 977u);
    for (u32 t = 0; t < CPriorityQueues::kServiceCount; ++t)
      if (queue->GetList(t).size() > queue->GetListCap()) abort();
  }
  CPriorityQueues::Shutdown();
  return 0;
}
