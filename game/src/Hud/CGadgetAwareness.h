#pragma once
// Warns of live explosives nearby ("GadgetAwareness"): each projectile whose description asks to be
// shown gets, within its danger radius of the local player, a pulsing badge with the seconds left to
// its blast and an arrow; out of view the badge is pinned towards the border and the arrow turns
// towards the projectile.
#include "Game/CChannel.h"
#include "Hud/CHUDElement.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

struct TMsgDestroyEntity;
struct TMsgEntityCreated;
struct TMsgEntityMoved;
struct TMsgProjectileStatus;
struct TMsgStatChanged;

struct TGadgetMarker {
  u32 mEntityId = 0xFFFFFFFFu;
  float mShownTime = 0.0f;     // ms since creation or the last status report
  float mSecondsLeft = 0.0f;
  float mDangerRadiusSq = 0.0f;
  GVec3<float> mPosition;
  bool mEnabled = true;
  u32 mStatsTableId = 0;
  WeakPtr<CChannel> mChannel;
};

class CGadgetAwareness final : public CHUDElement {
 public:
  // A marker shows only after this long, so that a throw seen leaving the hand is not marked.
  static constexpr float kShowDelayMs = 500.0f;

  CGadgetAwareness(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer);
  ~CGadgetAwareness() override;

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>&) override {}
  const GVec2<float>& GetPosition() const override { return mOrigin; }

  u32 GetMarkerCount() const { return mMarkers.size(); }
  const TGadgetMarker& GetMarker(u32 i) const { return mMarkers[i]; }
  float GetPulse() const { return mPulse; }
  CChannel& GetStatsChannel() { return mStats; }

 private:
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnDestroyEntity(const TMsgDestroyEntity* msg);
  void OnEntityMoved(const TMsgEntityMoved* msg);
  void OnProjectileStatus(const TMsgProjectileStatus* msg);
  void OnStatChanged(const TMsgStatChanged* msg);
  void DrawScaled(const GVec2<float>& at, s32 sprite, float angle, float scale);

  dtl::vector<TGadgetMarker> mMarkers;
  GVec2<float> mOrigin{0.0f, 0.0f};
  GVec2<float> mResolution{0.0f, 0.0f};
  GVec2<float> mCentre{0.0f, 0.0f};
  float mAspect = 1.0f;
  s32 mArrow = -1;
  s32 mBackground = -1;
  s32 mFont = 0;
  s32 mLocalId = -1;
  GVec3<float> mLocalPosition;
  float mExtraRadius = 0.0f;
  WeakPtr<CChannel> mLocalChannel;
  float mPulse = 0.7f;
  bool mGrowing = true;
  WeakPtr<CChannel> mHud;
  CChannel mStats;
};

CHUDElement* CreateGadgetAwareness(const char* name, u32 id, const resLock& config, CChannel* hud,
                                   const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
