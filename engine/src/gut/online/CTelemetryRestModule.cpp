#include "gut/online/CTelemetryRestModule.h"

#include "gut/online/CRestProfileModule.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz {

CTelemetryRestModule::CTelemetryRestModule() {
  mProvider = cfg::CreateObject<CTelemetryProvider>(0, cfg::TMemoryMonitorInfo(), false);
  mDebugProvider = cfg::CreateObject<CTelemetryProvider>(0, cfg::TMemoryMonitorInfo(), true);
}

CTelemetryRestModule::~CTelemetryRestModule() {
  DropRequests();
  cfg::DestroyObject(0, mProvider);
  cfg::DestroyObject(0, mDebugProvider);
}

void CTelemetryRestModule::Configure(const char* url, u16 port, s32 timeOut, u32 batchSize, u32 uploadInterval,
                                     bool enabled, const res::CEditResRef& errorHandling, u32 queueLimit) {
  mUrl = url ? url : "";
  if (IsPlainHttpToOtherHost(mUrl.c_str()))
    QOZ_ASSERT_MSG(false, "telemetry address \"%s\" is plain HTTP to another machine: its traffic is not encrypted",
                   mUrl.c_str());
  mPort = port;
  mTimeOut = timeOut;
  mBatchSize = batchSize;
  mUploadInterval = uploadInterval;
  mEnabled = enabled ? 1 : 0;
  mErrorHandling.Clear(0);
  res::CEditResRef root = mErrorHandling.GetRoot();
  if (errorHandling.GetType() == res::TYPE_DICT)
    for (u32 i = 0; i < errorHandling.GetSize(); ++i) {
      const res::CEditResRef key = errorHandling.DictKey(i);
      root.AddPair(key.GetType() == res::TYPE_ID ? key.GetId() : qot::HashStringNS(key.AsString("")),
                   errorHandling.Item(i));
    }
  mQueueLimit = queueLimit;
}

int CTelemetryRestModule::Init() {
  mActive = mEnabled;
  mSinceUpload = 0;
  return mEnabled;
}

void CTelemetryRestModule::End() {
  mActive = 0;
  // The dropped upload's handler never runs: without this its events would stay marked sent, and
  // so never be sent again, for the rest of the run.
  if (mInFlight) {
    mProvider->ClearSentMarks();
    mInFlight = 0;
  }
  CRestModule::End();
}

void CTelemetryRestModule::Update(u32 ms) {
  CRestModule::Update(ms);
  mSinceUpload += ms;
  if (mUid.IsEmpty()) return;
  const bool due = mFlush || (mSinceUpload > mUploadInterval && mActive) || mProvider->GetQueuedCount() > mQueueLimit;
  if (!due) return;
  if (mInFlight || (mProvider->GetQueuedCount() == 0 && mProvider->GetPendingFiles().empty())) return;
  Upload();
}

void CTelemetryRestModule::Upload() {
  if (!mEnabled) return;
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (!mProvider->GetQueuedEvents(root, mBatchSize)) {
    mFlush = 0;
    return;
  }
  const res::CEditResRef batch = root.Find("Queued Events");
  if (batch.GetSize() == 0) return;
  mSinceUpload = 0;
  const s32 tag = s32(mProvider->TakeNextId());
  CRestApi* request = cfg::CreateObject<CRestApi>(0);
  if (!request) {
    mProvider->ClearSentMarks();
    return;
  }
  request->PreparePost(mUrl.c_str(), mPort, mTimeOut, tag,
                       CRestApi::THandler(this, &CTelemetryRestModule::OnUploadResult), batch);
  AddRequest(request);
  mInFlight = 1;
}

void CTelemetryRestModule::OnUploadResult(res::CEditResRef& response, bool error, s32) {
  if (error || response.GetSize() == 0) {
    mProvider->ClearSentMarks();
  } else {
    res::CEditResRef rules = mErrorHandling.GetRoot();
    for (u32 i = 0; i < response.GetSize(); ++i) {
      const res::CEditResRef key = response.DictKey(i);
      const res::CEditResRef rule = key.GetType() == res::TYPE_ID ? rules.Find(key.GetId()) : rules.Find(key.AsString(""));
      if (rule.Find("retry").AsBool(false)) continue;
      const res::CEditResRef ids = response.Item(i);
      if (ids.GetType() != res::TYPE_ARRAY) continue;
      for (u32 k = 0; k < ids.GetSize(); ++k) {
        const res::CEditResRef cell = ids.Item(k);
        // Ids are unsigned: a negative or fractional number names no event.
        u32 id;
        if (cell.GetType() == res::TYPE_UINT) id = cell.GetUInt();
        else if (cell.GetType() == res::TYPE_INT && cell.GetInt() >= 0) id = u32(cell.GetInt());
        else continue;
        // Only events of this upload: an answer naming an unsent event does not lose it.
        const TTelemetryEvent* event = mProvider->Find(id);
        if (event && event->mSent) mProvider->Remove(id);
      }
    }
  }
  mInFlight = 0;
  if (mFlush) {
    if (mProvider->GetQueuedCount() > 0 || !mProvider->GetPendingFiles().empty()) Upload();
    else mFlush = 0;
  }
}

void CTelemetryRestModule::AddEvent(const res::CEditResRef& tree) {
  if (mParkOnAdd && mProvider->GetQueuedCount() >= mQueueLimit) mProvider->SaveToDisk(false);
  mProvider->AddEvent(tree);
}

void CTelemetryRestModule::AddEvent(res::EditRes& tree) {
  if (mParkOnAdd && mProvider->GetQueuedCount() >= mQueueLimit) mProvider->SaveToDisk(false);
  mProvider->AddEvent(tree);
}

void CTelemetryRestModule::AddEvent(res::EditRes& tree, const qot::HashStringCS& uid) {
  if (mParkOnAdd && mProvider->GetQueuedCount() >= mQueueLimit) mProvider->SaveToDisk(false);
  mProvider->AddEvent(tree, uid);
}

void CTelemetryRestModule::SetUID(const char* uid) {
  mUid = uid ? uid : "";
  mProvider->UpdateTelemetryUID(uid);
  mDebugProvider->UpdateTelemetryUID(uid);
}

void CTelemetryRestModule::SetParkOnAdd(bool park) {
  mParkOnAdd = park ? 1 : 0;
  if (mParkOnAdd && mProvider->GetEventCount() >= mQueueLimit) mProvider->SaveToDisk(false);
}

void CTelemetryRestModule::SaveAllToDisk() { mProvider->SaveToDisk(true); }

}  // namespace qoz
