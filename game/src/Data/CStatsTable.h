#pragma once
// The numeric stats of one owner (an entity, a stats template, the level, a profile, the game
// parameters, a device profile). A stat's value is derived from its parts and stored, so reading is
// one walk of a short chain:
//   value = 0 while any zeroing bonus is in force, else (base + additive) x (multiplier x bonus).
// Bonuses come and go one by one or as whole modifier tables, mostly through the messages of
// StatsMessages.h on the owner's channel; every change is announced with TMsgStatChanged to the
// channels listening to that stat.
//
// Stat records of every table come from one pool ("GlobalStatsPool", a singleton). When the
// singleton repository destroys the pool, tables still alive see their records gone and read as
// empty.
#include "Data/StatsMessages.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/rawPool.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CChannel;

class CStatsTable : public CWeakRefTarget {
 public:
  static constexpr u32 kBucketCount = 16;
  static constexpr u32 kNameSize = 32;
  // Bit 0 of a stat's flags: applied as a modifier, the stat first resets the target's stat.
  static constexpr u32 kFlagSet = 1;

  struct TStat {
    float mValue = 0.0f;
    float mBase = 0.0f;
    float mMultiplier = 1.0f;
    float mAdditive = 0.0f;
    float mBonusMultiplier = 1.0f;
    s32 mZeroingCount = 0;  // signed and unclamped: a removal without its addition goes below 0
    u32 mId = 0;
    dtl::svector<WeakPtr<CChannel>> mListeners;  // a dead channel stays as a null entry
    TStat* mNext = nullptr;
    u32 mFlags = 0;

    void Recompute() {
      mValue = mZeroingCount != 0 ? 0.0f : (mBase + mAdditive) * (mMultiplier * mBonusMultiplier);
    }
    void ResetParts();
  };

  struct TStatsTable {
    TStat* mBuckets[kBucketCount] = {};
    char mName[kNameSize] = {};
    // The pool generation the records were taken from; a newer one means they are gone.
    u32 mPoolGeneration = 0;
    // Stats in the chains, and beside them, once there are many, the records by id in open
    // addressing (a power of two of slots, at most half full): a chain is a sixteenth of the table,
    // so finding a stat in a table of thousands would otherwise walk hundreds of records.
    u32 mCount = 0;
    dtl::vector<TStat*> mIndex;

    TStat* Indexed(u32 id) const;
    // False, with the index dropped (the chains still serve), when it cannot grow.
    bool Index(TStat* stat);
    // Sizes the index for `more` stats beyond those held (nothing below the threshold); false, with
    // the index as it was, when the room cannot be had.
    bool Reserve(u32 more);
    bool Rebuild(u64 count);
    void DropIndex() { mIndex.free_mem(); }
  };

  // The record pool of every table; destroyed with the singleton repository.
  struct TStatsPool {
    TStatsPool();
    ~TStatsPool();
    dtl::rawPool mPool;
  };

  CStatsTable();
  explicit CStatsTable(const char* name);
  // Frees the records without notices; weak references to the table are nulled.
  ~CStatsTable();
  CStatsTable(const CStatsTable&) = delete;
  CStatsTable& operator=(const CStatsTable&) = delete;

  void SetName(const char* name);
  const char* GetName() const;
  u32 GetSerial() const { return mSerial; }

  // Drops every stat (listeners included) and keeps the name; nothing on a table without stats.
  void Clear();
  bool IsEmpty() const;

  // The record, created with neutral parts when absent (no notice). Null only when no record can be
  // had (no bucket table, pool exhausted).
  TStat* GetOrCreateStat(u32 id);
  const TStat* FindStat(u32 id) const;
  bool HasStat(u32 id) const { return FindStat(id) != nullptr; }
  float GetStat(u32 id, float def) const;
  // Mode 0 rounds half away from zero's neighbour (adds 0.5, truncates), mode 1 truncates; other
  // modes answer the default. Out-of-range values saturate and NaN gives 0.
  s32 GetStatInt(u32 id, s32 def, s32 mode) const;

  void AddToStat(u32 id, float amount, const char* reason);
  // The base only; a TMsgSetStat also clears the additive part.
  void SetStat(u32 id, float value);
  void DefineStat(u32 id, float base, float multiplier, u32 flags);
  // Applies the other table as a modifier. False when the other table has no bucket table, or when
  // a stat was left as it was because a part or its value would have left the float range (the
  // other stats are applied).
  bool AddStats(const CStatsTable& other);
  // Removes a modifier applied by AddStats; a reset made by the set flag stays. Refuses stat by stat
  // as AddStats does.
  bool RemoveStats(const CStatsTable& other);
  // Copies base and multiplier (the set flag first resets the stat here).
  bool SetStats(const CStatsTable& other);
  // Copies every part as it stands, without recomputing or notices; listeners stay.
  bool CopyStats(const CStatsTable& other);

  // A channel listens once however often it registers.
  void RegisterToStatChanges(u32 id, CChannel* channel);
  void UnregisterFromStatChanges(u32 id, CChannel* channel);
  void RegisterCallbacks(CChannel* channel);
  void UnregisterCallbacks(CChannel* channel);

  // A dictionary of stat names to arrays of parts; stats read before a failure stay.
  bool Load(const resLock& lock);
  bool Save(res::CEditResRef& dictionary) const;

  // Table order: bucket 0 to 15, each chain from its head. The callback must not change the table.
  template <class F>
  void ForEachStat(F&& f) const {
    const TStatsTable* t = Table();
    if (!t) return;
    for (u32 b = 0; b < kBucketCount; ++b)
      for (const TStat* s = t->mBuckets[b]; s; s = s->mNext) f(*s);
  }

  // The message handlers.
  void OnAddStatBonus(const TMsgAddStatBonus* msg);
  void OnRemoveStatBonus(const TMsgRemoveStatBonus* msg);
  void OnAddStats(const TMsgAddStats* msg);
  void OnRemoveStats(const TMsgRemoveStats* msg);
  void OnSetStat(const TMsgSetStat* msg);
  void OnSetStats(const TMsgSetStats* msg);
  void OnGetStat(const TMsgGetStat* msg);
  void OnGetStats(const TMsgGetStats* msg);
  void OnRegisterToStatChanges(const TMsgRegisterToStatChanges* msg);

  static u32 BucketOf(u32 id) { return (id >> 2) & (kBucketCount - 1); }

 private:
  // The bucket table when its records are still there; null otherwise.
  TStatsTable* Table() const;
  void FreeRecords();
  // Recomputes the stat and sends the change notice to its listeners.
  void Update(TStat* stat, const char* reason);
  void Notify(TStat* stat, float oldValue, const char* reason);
  bool ChangeByTable(const CStatsTable& other, bool remove);

  TStatsTable* mTable = nullptr;
  u32 mSerial = 0;
};

}  // namespace qoz::game
