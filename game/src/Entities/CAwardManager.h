#pragma once
// The awards of an entity: the small rewards of a match (experience, match score, dogtags, coins) for
// a kill, an assist, a pick-up and the like. The manager reads the descriptions of the entity's awards
// file, makes one detector per description, ticks them, and is the one place through which a detector
// grants and announces an award (TMsgAwardGiven on the owner's channel, with what was gained since the
// previous announcement).
#include "Entities/CEntity.h"
#include "Game/WeakPtr.h"
#include "Level/LevelMessages.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CAwardManager;
class CChannel;
class CEntity;
class CTagList;
struct TMsgDamageDone;
struct TMsgDestroyEntity;
struct TMsgLifeFull;

// One award description at work. Kinds 0 "kill", 1 "pickup_item", 2 "assist", 3 "resupply",
// 4 "exposed", 5 "damage", 6 "stats".
class CAwardDetector : public CWeakRefTarget {
 public:
  explicit CAwardDetector(CAwardManager* manager) : mManager(manager) {}
  virtual ~CAwardDetector();
  CAwardDetector(const CAwardDetector&) = delete;
  CAwardDetector& operator=(const CAwardDetector&) = delete;

  // Once per award tick.
  virtual void Update() {}
  // The keys every kind shares; false for a "coin_source" that is not a coin source.
  virtual bool Load(const resLock& description);

  // Grants the rewards times the multiplier, then reports the award.
  void GiveAward(float multiplier, s32 extra);

  // The level messages a detector hears through its manager (CAwardManager::Listen).
  virtual void HearDamageDone(const TMsgDamageDone*, CChannel*) {}
  virtual void HearPlayerDead(const TMsgPlayerDead*) {}
  virtual void HearDestroyEntity(const TMsgDestroyEntity*) {}
  virtual void HearLifeFull(const TMsgLifeFull*) {}

  CEntity* GetOwner() const;
  u32 GetOwnerId() const;
  // The owner's level channel; null without one.
  CChannel* GetLevelChannel() const;
  // The id belongs to the owner or to something it spawned (the same top four bits).
  bool IsOwned(u32 id) const;

  s32 mKind = -1;
  CAwardManager* mManager;
  char* mText = nullptr;
  char* mIcon = nullptr;
  float mExperience = 0.0f;
  float mGrindCoins = 0.0f;
  float mMatchScore = 0.0f;
  float mDogtags = 0.0f;
  float mPremiumCoins = 0.0f;
  CTagList* mTags = nullptr;
  s32 mCoinSource = -1;
  char* mCoinSourceExtra = nullptr;

 protected:
  // Set by a kind that registers handlers of its own on the level channel: they go with it.
  bool mHasLevelHandlers = false;
};

class CAwardManager : public CWeakRefTarget {
 public:
  enum EDestination : s32 { kEventStat = 0, kEntityStat = 1, kLevelStat = 2 };
  // A stat-bonus accumulator: the stat's name and where its bonus goes (-1: nowhere).
  struct TPoint {
    qot::HashStringNS mName;
    s32 mDestination = -1;
    // From {"name", "destination"}; false when the lock is not a dictionary or has no name.
    bool Load(const resLock& lock);
  };
  struct TPointLess {
    bool operator()(const TPoint& a, const TPoint& b) const {
      if (a.mName.GetItem() != b.mName.GetItem()) return a.mName.GetItem() < b.mName.GetItem();
      return a.mDestination < b.mDestination;
    }
  };
  using TDetectorsList = dtl::vector<CAwardDetector*>;

  static constexpr u32 kKindCount = 7;
  // The kind of a "type" text (any case); -1 for none.
  static s32 GetKindFromName(const char* name);

  CAwardManager() = default;
  ~CAwardManager();
  CAwardManager(const CAwardManager&) = delete;
  CAwardManager& operator=(const CAwardManager&) = delete;

  // False for a null owner, an awards file that does not open or has no "awards" key.
  bool Init(CEntity* owner, const char* awardsFile);
  // The same from the file's root.
  bool Init(CEntity* owner, const resLock& root);
  // The detector of one description, or null (no type, an unknown one, a load that fails).
  CAwardDetector* CreateDetector(const resLock& description);

  void AddExperience(float amount);
  void AddMatchScore(float amount);
  void AddDogtags(float amount);
  void AddGrindCoins(u32 amount, s32 coinSource);
  void AddPremiumCoins(u32 amount, s32 coinSource, const char* extra);
  void AddPendingAmount(s32 amount);
  void AddPoint(const TPoint& point, float amount);
  void ReportAward(s32 kind, const char* text, const char* icon, s32 extra, const CTagList* tags);

  void OnUpdateAwards(const TMsgUpdateAwards* msg);
  void OnAddAwardsConfig(const TMsgAddAwardsConfig* msg);

  // The level messages every entity's detectors would otherwise each hear: a damage report reaches
  // all of them, most to be dropped at once. The manager holds one handler per message on the
  // owner's level channel, registered when its first detector asks and removed with the manager, and
  // passes the message on to the detectors that asked, in the order they asked.
  enum EHeard : u32 { kHearDamageDone, kHearPlayerDead, kHearDestroyEntity, kHearLifeFull, kHeardCount };
  void Listen(EHeard what, CAwardDetector* detector);

  CEntity* GetOwner() const { return mOwner.Get(); }
  const TDetectorsList& GetDetectors() const { return mDetectors; }
  s32 GetPendingAmount() const { return mPendingAmount; }
  // The level's time at the last award tick: the match's clock, on which a multi-kill window is
  // measured as its wait is counted in award ticks.
  u32 GetLevelTimeMs() const { return mLevelTimeMs; }
  // The accumulator of the point; 0 when it has none.
  float GetPoint(const TPoint& point) const;

 private:
  float ReadOwnerStat(u32 statId) const;
  // -1 when nobody answers.
  static s32 QueryCoins(s32 kind);
  void Append(CAwardDetector* detector);
  // A detector whose load failed after it asked to listen.
  void StopListening(const CAwardDetector* detector);
  void OnDamageDone(const TMsgDamageDone* msg, CChannel* channel);
  void OnPlayerDead(const TMsgPlayerDead* msg);
  void OnDestroyEntity(const TMsgDestroyEntity* msg);
  void OnLifeFull(const TMsgLifeFull* msg);

  WeakPtr<CEntity> mOwner;
  TDetectorsList mDetectors;
  float mLastExperience = 0.0f;
  float mLastMatchScore = 0.0f;
  s32 mLastGrindCoins = 0;
  float mLastDogtags = 0.0f;
  s32 mLastPremiumCoins = 0;
  s32 mPendingAmount = 0;
  u32 mLevelTimeMs = 0;
  dtl::map<TPoint, float, TPointLess> mPoints;
  resLock mFile;  // keeps the descriptions' file loaded while the detectors point into it
  dtl::vector<CAwardDetector*> mListeners[kHeardCount];
  WeakPtr<CChannel> mHeardOn;  // where the manager's own level handlers are
  u32 mHeard = 0;               // which of them are registered, by EHeard bit
};

}  // namespace qoz::game
