#pragma once
// "player_autotarget": the aiming help of a player's character. While it runs it searches the
// opponents around (network players and enemies), keeps the best one inside an aiming cone in front
// of the character, in range and in sight, and tells the look action where to aim
// (TMsgSetAutotarget and TMsgLookAtEntity). The nearest distance bucket wins, then the one closest to
// the facing.
#include "Actions/CAction.h"
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

class CEntity;
struct TMsgEntityFound;
struct TMsgNoMoreEntitiesFound;

class CActionAutotargetInfo : public CActionInfo {
 public:
  ~CActionAutotargetInfo() override;
  bool Load(const char* name, const resLock& value) override;

  // -1 past the zones.
  s32 GetTargetZone(u32 index) const;
  // The threshold, in seconds, of the first entry of that zone; 0 when none.
  float GetTimeThreshold(s32 zone) const;
  u32 GetTargetZoneCount() const { return mZoneCount; }

  float mConeCos = 0.0f;
  float mSecondaryConeCos = 0.0f;
  float mDistanceThreshold = -1.0f;
  float mTargetingSpeed = 0.0f;  // radians per second
  s32 mMaxTicks = 0;             // 0: no limit
  u32 mMaxQueries = 0;           // 0: no limit
  bool mEnabled = true;
  float mDistanceDivisor = 1.0f;
  s32 mOrigin = -1;
  u32 mZoneCount = 0;
  s32* mZones = nullptr;         // owned
  float* mThresholds = nullptr;  // owned
};

class CActionAutotarget : public CAction {
 public:
  static constexpr u32 kMaxCandidates = 4;
  struct TCandidate {
    WeakPtr<CEntity> mEntity;
    s32 mBucket = 0;
    GVec3<float> mDirection{0.0f, 0.0f, 0.0f};
    float mCos = -1.0f;
  };
  struct TData {
    TCandidate mCandidates[kMaxCandidates];
    u32 mCandidateCount = 0;
    s32 mBest = -1;
    CChannel mReply;
    dtl::vector<dtl::pair<s32, u32>> mZoneCounters;
  };

  CActionAutotarget();
  ~CActionAutotarget() override;
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  float ChooseCone(CEntity* self, CEntity* candidate) const;
  bool IsInCone(CEntity* self, CEntity* candidate, s32 zone, float cone, GVec3<float>* direction, float* distanceSq,
                float* cosine) const;
  s32 ChooseZone(CEntity* target);

  const TData* GetData() const { return mData; }
  bool SearchesEnabled() const { return mSearchesEnabled; }

 private:
  const CActionAutotargetInfo* Info() const { return static_cast<const CActionAutotargetInfo*>(GetInfo()); }
  CEntity* Best() const;
  void Evaluate(CEntity* e);
  void EndOfSearch();

  TData* mData = nullptr;
  CChannel* mLevelChannel = nullptr;
  float mConeCos = 0.0f;
  float mSecondaryConeCos = 0.0f;
  float mThresholdSq = -1.0f;
  s32 mTicksLeft = 0;
  s32 mQueriesLeft = 1;
  bool mSearchesEnabled = false;
  s32 mLastTargetId = -1;
};

}  // namespace qoz::game
