#include "Social/ads/CServiceClient.h"

#include <cmath>
#include <cstdio>

#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/StrData.h"
#include "sal/clock.h"

namespace qoz::social {

CServiceClient::CServiceClient(const char* taskName) {
  qot::AddTask(mTask, qot::ETaskPriority_Normal, qot::TTaskDelegate(this, &CServiceClient::RunTask), dtl::any_ptr(),
               qot::HashStringNS(taskName));
}

CServiceClient::~CServiceClient() {
  if (mTask.IsValid()) qot::RemoveTask(mTask);
  mTask.Reset();
  for (CRestApi* r : mRequests) cfg::DestroyObject(0, r);
  for (CRestApi* r : mAdded) cfg::DestroyObject(0, r);
}

bool CServiceClient::ReadEndpoint(TServiceEndpointSource source, const char* what) {
  TServiceEndpoint endpoint;
  if (source) source(endpoint);
  if (endpoint.mUrl.empty()) {
    std::printf("quillbrawler: the %s has no address in the online settings: it is not reached\n", what);
  }
  // A trailing "/" would double the one each path starts with.
  while (!endpoint.mUrl.empty() && endpoint.mUrl.back() == '/') endpoint.mUrl.pop_back();
  mEndpoint = endpoint;
  return HasEndpoint();
}

bool CServiceClient::Post(const char* path, const res::CEditResRef& body, s32 timeOut, s32 tag,
                          const THandler& handler) {
  if (!HasEndpoint() || GetPendingCount() >= kMaxRequests) return false;
  CRestApi* request = cfg::CreateObject<CRestApi>(0);
  if (!request) return false;
  dtl::string url = mEndpoint.mUrl;
  url += path;
  request->PreparePost(url.c_str(), mEndpoint.mPort, timeOut, tag, handler, body);
  request->SetMaxAnswerBytes(kMaxAnswerBytes);
  // One made by a handler waits for the next step: the walk below never sees its list grow.
  (mUpdating ? mAdded : mRequests).push_back(request);
  return true;
}

void CServiceClient::Update(u32 ms) {
  mUpdating = true;
  for (u32 i = 0; i < mRequests.size();) {
    if (mRequests[i]->Poll(ms)) {
      ++i;
      continue;
    }
    cfg::DestroyObject(0, mRequests[i]);
    mRequests.erase(mRequests.begin() + i);
  }
  mUpdating = false;
  for (CRestApi* r : mAdded) mRequests.push_back(r);
  mAdded.clear();
  OnTick(ms);
}

bool CServiceClient::ReadWhole(const res::CEditResRef& answer, const char* member, u32 max, u32& out) {
  if (answer.IsEmpty() || answer.GetType() != res::TYPE_DICT) return false;
  const res::CEditResRef cell = answer.Find(member);
  if (cell.IsEmpty()) return false;
  double v = -1.0;
  switch (cell.GetType()) {
    case res::TYPE_UINT: v = double(cell.AsUInt(0)); break;
    case res::TYPE_INT: v = double(cell.AsInt(-1)); break;
    case res::TYPE_FLOAT: v = double(cell.AsFloat(-1.0f)); break;
    default: return false;
  }
  if (!std::isfinite(v) || v < 0.0 || v > double(max) || v != std::floor(v)) return false;
  out = u32(v);
  return true;
}

bool CServiceClient::ReadFlag(const res::CEditResRef& answer, const char* member) {
  if (answer.IsEmpty() || answer.GetType() != res::TYPE_DICT) return false;
  const res::CEditResRef cell = answer.Find(member);
  if (cell.IsEmpty()) return false;
  switch (cell.GetType()) {
    case res::TYPE_UINT: return cell.AsUInt(0) == 1;
    case res::TYPE_INT: return cell.AsInt(0) == 1;
    default: return false;
  }
}

const char* CServiceClient::ReadText(const res::CEditResRef& answer, const char* member, u32 max) {
  if (answer.IsEmpty() || answer.GetType() != res::TYPE_DICT) return nullptr;
  const res::CEditResRef cell = answer.Find(member);
  if (cell.IsEmpty() || cell.GetType() != res::TYPE_STRING) return nullptr;
  const res::StrData text = cell.GetString();
  if (!text.mStr || text.mLength >= max) return nullptr;
  return cell.AsString(nullptr);
}

int CServiceClient::RunTask(int run, qotTask task, dtl::any_ptr& parameter) {
  (void)run, (void)task, (void)parameter;
  const u64 now = sal::GetTickMs();
  const u64 elapsed = mLastStep && now > mLastStep ? now - mLastStep : 0;
  mLastStep = now;
  // A long stall (a breakpoint, a loading screen) counts as one bounded step.
  Update(u32(elapsed > 1000 ? 1000 : elapsed));
  return qot::ETaskState_Running;
}

}  // namespace qoz::social
