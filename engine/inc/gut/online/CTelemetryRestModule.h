#pragma once
// qoz::CTelemetryRestModule: the telemetry uploader. It owns the normal and the debug event streams,
// decides when to upload, sends one batch at a time as a JSON array (each event's parameters plus
// "tid" and "uid") and applies the service's answer: categories of event ids, removed unless the
// error handling gives their category {"retry": true}. Init, the type id and the name belong to
// the game's telemetry module.
#include "gut/online/CRestModule.h"
#include "gut/online/CTelemetryProvider.h"
#include "qot/strings/HashString.h"
#include "res/EditRes.h"

namespace qoz {

class CTelemetryRestModule : public CRestModule {
 public:
  CTelemetryRestModule();
  ~CTelemetryRestModule() override;

  void Configure(const char* url, u16 port, s32 timeOut, u32 batchSize, u32 uploadInterval, bool enabled,
                 const res::CEditResRef& errorHandling, u32 queueLimit);
  // The active flag follows the enabled flag; answers it.
  int Init() override;
  // An upload dropped here is never answered: its events are unsent again.
  void End() override;
  void Update(u32 ms) override;

  void AddEvent(const res::CEditResRef& tree);
  // The same from a tree the caller gives up (its "uid" pair is erased there): no copy is made.
  void AddEvent(res::EditRes& tree);
  // The same from a tree that holds no "uid" pair, with the user id given apart.
  void AddEvent(res::EditRes& tree, const qot::HashStringCS& uid);
  void SetUID(const char* uid);
  void SetParkOnAdd(bool park);
  void SaveAllToDisk();
  void RequestFlush() { mFlush = 1; }
  void CancelFlush() { mFlush = 0; }

  CTelemetryProvider& GetProvider() { return *mProvider; }
  CTelemetryProvider& GetDebugProvider() { return *mDebugProvider; }
  bool IsUploading() const { return mInFlight != 0; }
  bool IsFlushing() const { return mFlush != 0; }
  bool IsActive() const { return mActive != 0; }
  const char* GetUrl() const { return mUrl.c_str(); }

 protected:
  void Upload();
  void OnUploadResult(res::CEditResRef& response, bool error, s32 tag);

 private:
  qot::HashStringCS mUid;
  u16 mPort = 3001;
  qot::HashStringCS mUrl;
  s32 mTimeOut = 5000;
  u32 mBatchSize = 10;
  u8 mParkOnAdd = 0;
  u8 mActive = 0;
  u8 mInFlight = 0;
  u8 mEnabled = 0;
  u8 mFlush = 0;
  u32 mUploadInterval = 5000;
  res::EditRes mErrorHandling;
  u32 mQueueLimit = 100;
  u32 mSinceUpload = 0;
  CTelemetryProvider* mProvider = nullptr;
  CTelemetryProvider* mDebugProvider = nullptr;
};

}  // namespace qoz
