#pragma once
// The level's memory of who has reason to attack whom. For every ordered pair of characters (A
// feels the aggro, B is its object) it keeps how often B killed A, the damage B did to A in A's
// current life and how long ago, and how far apart they last were; with B's weapon stats and the
// aggro tuning (A's description first, the game parameters otherwise) it computes A's aggro towards
// B on request. It also keeps each character's target and the ticks since anyone targeted the
// player. The bots' AI feeds and asks it with TMsgAggroQuery on "Level".
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/map.h"
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"

namespace qoz::game {

class CEntity;
struct TMsgAggroQuery;
struct TMsgOnTick;
struct TMsgEntityCreated;
struct TMsgStatChanged;

class CAggroSystem : public CWeakRefTarget {
 public:
  class Data : public CWeakRefTarget {
   public:
    static constexpr u32 kNameSize = 50;
    struct TCharacterStats {
      u32 mStatsOwner = 0;
      qotNetInt64 mNetId;
      char mName[kNameSize] = {};
      u8 mIsPlayer = 0;
      float mDamage = 0.0f;
      float mRateOfFire = 0.0f;
      float mMinDistance = 0.0f;
      u32 mTarget = 0xFFFFFFFFu;
      s32 mDescIndex = -1;
    };
    struct TAggroTableEntry {
      u32 mKills = 0;
      u32 mAggro = 0;
      u32 mDamage = 0;
      u32 mTicksSinceDamage = 0;
      float mDistanceSq = 100000.0f;
      u8 mFlag = 0;
    };
    // (A, B) as one key whose order is A's, then B's.
    static u64 Key(u32 a, u32 b) { return (u64(a) << 32) | b; }

    dtl::map<u32, TCharacterStats> mCharacters;
    dtl::map<u64, TAggroTableEntry> mTable;
    s32 mPlayerEntityId = -1;
    u32 mPlayerUntargetedTicks = 0;
  };

  CAggroSystem() = default;
  ~CAggroSystem();
  CAggroSystem(const CAggroSystem&) = delete;
  CAggroSystem& operator=(const CAggroSystem&) = delete;

  // Always 1.
  s32 Init(CChannel* levelChannel);

  // For tests and tools.
  const Data* GetData() const { return mData; }
  CChannel& GetAggroChannel() { return mAggroChannel; }

  void OnAggroQuery(const TMsgAggroQuery* msg);
  void OnTick(const TMsgOnTick* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnStatChanged(const TMsgStatChanged* msg);

 private:
  void Update(TMsgAggroQuery* msg);
  void Compute(TMsgAggroQuery* msg);

  CChannel* mLevelChannel = nullptr;
  CChannel mAggroChannel;
  Data* mData = nullptr;
};

}  // namespace qoz::game
