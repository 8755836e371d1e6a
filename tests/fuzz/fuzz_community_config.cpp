// The community document may come with downloaded content: whatever a document holds (a binary
// resource or its text form), read as the social request queue's configuration with every service's
// executor present, the queue keeps one entry per service at most, bounded names, a positive
// time-out and cap, and lists within the cap while requests are queued and dispatched. Its
// achievements and leaderboards sections make catalogues whose links name neither their own record
// nor a name twice, whose linked reconciliations end, and whose received rows stay bounded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <stdlib.h>

#include "FuzzGameDocument.h"
#include "Social/CAchievements.h"
#include "Social/CLeaderboards.h"
#include "Social/CPriorityQueues.h"
#include "com/comQueryResults.h"
#include "qot/mem/CreateObjects.h"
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

template <class TRecord>
void CheckLinks(const TRecord& record) {
  for (u32 i = 0; i < record.mLinked.size(); ++i) {
    if (record.mLinked[i] == record.mName) abort();
    for (u32 j = 0; j < i; ++j)
      if (record.mLinked[j] == record.mLinked[i]) abort();
  }
}

// The catalogues from the same document, reconciled and handed a page bigger than any request.
void RunCatalogues(const resLock& root) {
  social::CAchievements* achievements = social::CAchievements::GetInstance();
  social::CLeaderboards* leaderboards = social::CLeaderboards::GetInstance();
  achievements->Load(root);
  leaderboards->Load(root);
  for (u32 i = 0; i < achievements->GetCount(); ++i) {
    CheckLinks(achievements->GetAchievement(i));
    achievements->SetOfflineProgress(achievements->GetName(i), float(i % 7) * 20.0f);
  }
  achievements->SetHasOfflineProgress();
  achievements->PropagateLinked();
  auto* page = cfg::CreateObject<com::CLeaderboardPage>(0);
  for (u32 i = 0; i < social::CLeaderboards::kMaxRows + 3; ++i) {
    auto* score = cfg::CreateObject<com::CScore>(0);
    score->Init(1);
    score->SetValue(0, i);
    page->mRows.push_back(comScore(score));
  }
  const comLeaderboardPage rows(page);
  for (u32 i = 0; i < leaderboards->GetCount(); ++i) {
    const social::CLeaderboards::TLeaderboard& record = leaderboards->GetLeaderboard(i);
    CheckLinks(record);
    leaderboards->OnLeaderboardReceived(record.mName, 0, false, rows, record.mMaxRange);
    if (record.mRows.size() > social::CLeaderboards::kMaxRows) abort();
  }
  leaderboards->PropagateLinked();
  social::CAchievements::DestroyInstance();
  social::CLeaderboards::DestroyInstance();
}

}  // namespace

// The document may enable the disk analytics log: it writes into a scratch save folder, never the
// user's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/qoz_fuzz_community_XXXXXX";
  if (mkdtemp(folder)) setenv("QOZ_SAVE_DIR", (std::string(folder) + "/").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  static TAnswerAll service;
  CPriorityQueues* queue = CPriorityQueues::GetInstance();
  // Every service but NTP, whose client keeps its address cache on disk at shutdown; its section
  // has a target of its own (fuzz_ntp_backup).
  for (u32 t = 0; t < CPriorityQueues::kServiceCount; ++t)
    if (t != CPriorityQueues::kNTP) queue->SetService(t, &service);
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
  RunCatalogues(resLock(&resource));
  CPriorityQueues::Shutdown();
  return 0;
}
