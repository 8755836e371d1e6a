#pragma once
// The offline query cache of one community: per player, the last successful result of every
// cacheable query (by name and parameters), so that the same query can still be answered when it
// fails later, typically without a network. It lives in memory and is written whole to
// "QueryOffLine_<community>_<instance>.cfg" in the writable data folder after every change.
//
// It only grows: a later result of the same query and parameters replaces the earlier one in place.
// Queries whose parameters carry a password ("Login", "CreateAccount", "ChangeAccountInfo") are
// never kept, whatever a community says it caches.
#include "com/comQuery.h"
#include "com/comUser.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/CRes.h"
#include "sal/TDateTime.h"

namespace qoz::com {

// True for the queries whose parameters hold a password: nothing keeps them on disk.
bool CarriesPassword(const qot::HashStringNS& queryName);

class CQueryOffLine {
 public:
  struct TDataOffLine {
    qot::HashStringNS mType;
    res::CRes mParams;
    res::CRes mResult;
    sal::TDateTime mDateTime;
  };
  struct TDataOffLinePlayer {
    ~TDataOffLinePlayer();
    qot::HashStringNS mPlayerId;
    dtl::vector<TDataOffLine*> mEntries;
  };

  // Every change rewrites the whole file, so its size is bounded: a device holds a few players, and
  // a player a few hundred distinct cacheable queries (boards, ranges, friends, achievements). Past
  // these a new player or query is not cached (Store answers false); a file beyond them was not
  // written here and reads as damaged.
  static constexpr u32 kMaxPlayers = 16;
  static constexpr u32 kMaxEntriesPerPlayer = 128;

  CQueryOffLine() = default;
  virtual ~CQueryOffLine();
  CQueryOffLine(const CQueryOffLine&) = delete;
  CQueryOffLine& operator=(const CQueryOffLine&) = delete;

  // Drops the lists in memory (the file stays) and the task.
  virtual void End();

  // Starts over for the community and reads its file. True whether or not a file was there.
  bool Init(const qot::HashStringNS& communityName, s32 instance);
  // Appends the file's players to those in memory. False when the file is missing, empty or damaged
  // (a damaged file is reported and nothing of it is taken).
  bool Load();
  bool Save();
  // A valid user becomes the default player, and the cache is saved.
  void SetDefaultPlayer(const comUser& user);
  // Records the query's result and date-time for the default player and saves. False without a
  // default player, for a query carrying a password, for a new player or query past the bounds, or
  // when the save failed (the entry stays in memory for the next save).
  bool Store(const comQuery& query);
  // The stored result of the query for the default player, or null; its date-time goes to dateTime.
  const res::CRes* Find(const qot::HashStringNS& name, const res::CRes* params, sal::TDateTime* dateTime) const;

  // "QueryOffLine_<community>_<instance>.cfg" in the writable data folder; false when it does not fit.
  bool GetFile(char* path, u32 capacity) const;
  const qot::HashStringNS& GetDefaultPlayerId() const { return mDefaultPlayerId; }
  const dtl::vector<TDataOffLinePlayer*>& GetPlayers() const { return mPlayers; }
  bool IsActive() const { return mActive; }

 private:
  TDataOffLinePlayer* FindPlayer(const qot::HashStringNS& id) const;
  static TDataOffLine* FindEntry(const TDataOffLinePlayer& player, const qot::HashStringNS& name,
                                 const res::CRes* params);
  void DropPlayers();
  int RunTask(int, qotTask, dtl::any_ptr&);

  qot::HashStringNS mCommunityName;
  s32 mInstance = 0;
  qot::HashStringNS mDefaultPlayerId;
  bool mActive = false;
  qotTaskQueue mQueue;
  qotTask mTask;
  dtl::vector<TDataOffLinePlayer*> mPlayers;
};

// The task queue and its task that the offline cache and queue keep under their name; their update
// does nothing. Empty handles when there is no task queue manager.
void CreateIdleTask(const qot::HashStringNS& name, qotTaskQueue& queue, qotTask& task,
                    const qot::TTaskDelegate& update);
void RemoveIdleTask(qotTaskQueue& queue, qotTask& task);

}  // namespace qoz::com
