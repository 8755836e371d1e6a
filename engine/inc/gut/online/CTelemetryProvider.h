#pragma once
// Telemetry events of one stream: qoz::CTelemetryProvider numbers them, hands out batches not yet
// sent, and parks events in numbered files of its folder ("save/telemetry", or
// "save/telemetrydebug" for the debug stream) through the profile save store, under the names of
// the game instance:
//   "telemetry-<n>.dat"   {"Queued Events": [{"uid": text, "params": tree}...]}
//   "pendingfiles.dat"    {"files": [n...]}, the parked files in the order written
// Files come back from the device's storage: what is read of them is bounded.
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/io/CFileId.h"
#include "qot/strings/HashString.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace qoz {

struct TTelemetryEvent {
  // Copied from the tree; its "uid" text becomes the uid and leaves the parameters.
  explicit TTelemetryEvent(const res::CEditResRef& tree);
  // Taken from a tree the caller built for it, without a copy: its "uid" pair is erased there.
  explicit TTelemetryEvent(res::EditRes& tree);
  explicit TTelemetryEvent(const resLock& tree);
  TTelemetryEvent(const resLock& params, const qot::HashStringCS& uid);
  // Taken from a tree without a "uid" pair, the user id given apart: nothing is looked for or erased.
  TTelemetryEvent(res::EditRes& params, const qot::HashStringCS& uid);

  res::CRes mParams;
  qot::HashStringCS mUid;
  u8 mSent = 0;
};

class CTelemetryProvider {
 public:
  // A parked file is read whole through the save store (itself bounded); of it at most this many
  // events are taken (a park writes no more into one file), and the pending list keeps at most this
  // many numbers. Each event reloaded is copied out of the whole file's resource, at a cost that
  // grows with the file: small files keep a reload's work near linear.
  static constexpr u32 kMaxEventsPerFile = 1000;
  static constexpr u32 kMaxPendingFiles = 4096;

  explicit CTelemetryProvider(bool debug);
  ~CTelemetryProvider();
  CTelemetryProvider(const CTelemetryProvider&) = delete;
  CTelemetryProvider& operator=(const CTelemetryProvider&) = delete;

  // Stores a new event under the next id; answers the id.
  u32 AddEvent(const res::CEditResRef& tree);
  // The same from a tree the caller gives up (its "uid" pair is erased there).
  u32 AddEvent(res::EditRes& tree);
  // The same from a tree that holds no "uid" pair, with the user id given apart.
  u32 AddEvent(res::EditRes& tree, const qot::HashStringCS& uid);
  u32 TakeNextId() { return mNextId++; }

  void UpdateTelemetryUID(const char* uid);
  // Up to n unsent events with a uid into tree["Queued Events"], marked sent; 1 when something was
  // queued (the batch may still be empty for n = 0), 0 otherwise.
  int GetQueuedEvents(res::CEditResRef& tree, u32 n);
  void SaveToDisk(bool all);
  void TryToLoadEventsFromFiles();
  void UnSerialize(const resLock& tree);
  bool Serialize(res::CEditResRef& tree, bool all, bool remove);
  void SerializeEvent(res::CEditResRef& array, const TTelemetryEvent& event);
  void UpdatePendingFilesList();
  bool SaveFile(const res::CEditResRef& tree, const char* fileName);

  // The numbers of a "pendingfiles.dat" tree, bounded, without negatives or repeats.
  static void ReadPendingList(const resLock& root, dtl::vector<u32>& out);

  // Every event marked sent becomes unsent again (and queued when it has a uid).
  void ClearSentMarks();
  // The event of the id, null when none.
  TTelemetryEvent* Find(u32 id);
  // Removes and destroys the event; false when there is none.
  bool Remove(u32 id);

  u32 GetEventCount() const { return mEvents.size(); }
  u32 GetQueuedCount() const { return mQueued; }
  u32 GetNextId() const { return mNextId; }
  const qot::HashStringCS& GetUid() const { return mUid; }
  const dtl::vector<u32>& GetPendingFiles() const { return mPendingFiles; }
  const char* GetFolder() const { return mDebug ? "save/telemetrydebug" : "save/telemetry"; }
  // The file id of a name in the folder, with the game instance's suffix.
  qot::io::CFileId FileId(const char* fileName) const;

 private:
  void Store(TTelemetryEvent* event);
  // Stores an event just made (its id), or only uses up the id when it could not be made.
  u32 StoreNew(TTelemetryEvent* event);
  // The first `limit` events (unsent ones only unless all) into tree["Queued Events"]; answers how
  // many were written.
  u32 SerializeFirst(res::CEditResRef& tree, bool all, u32 limit);
  // Removes and destroys the first `count` of those events.
  void RemoveFirst(bool all, u32 count);
  // One file of at most kMaxEventsPerFile events; true when it was full and more may wait.
  bool ParkFirst(bool all);

  dtl::map<u32, TTelemetryEvent*> mEvents;
  u32 mNextId = 0;
  qot::HashStringCS mUid;
  u32 mQueued = 0;
  u8 mDebug = 0;
  dtl::vector<u32> mPendingFiles;
};

}  // namespace qoz
