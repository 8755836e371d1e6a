#pragma once
// What the local player sees of damage: where it comes from ("DamageMonitor": one mark per source
// turned around the screen's centre, and blood in the corners that flashes at each hurt and stays
// while life is low), and when his own shots land ("EnemyDamaged": the hit marker, four arms spreading
// out from the centre in an X, with their own times and speeds for a hit, a kill and a harmless hit).
#include "Game/WeakPtr.h"
#include "Hud/CHUDElement.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

struct TMsgPlayerCreated;
struct TMsgDamageDone;
struct TMsgEntityMoved;
struct TMsgStatChanged;

// One source of damage on screen.
struct TDamageMark {
  GVec3<float> mPosition;
  float mAngle = 0.0f;  // radians, recomputed at every refresh
  u32 mTimeLeft = 0;    // ms
  s32 mSprite = 0;      // 0 for damage above zero, 2 for a harmless hit
};

class CDamageMarks final : public CHUDElement {
 public:
  enum ESprite : s32 { kMark = 0, kCorner = 1, kHarmlessMark = 2 };
  // Marks kept at most: a flood of sources far apart adds no more, the corners still flash.
  static constexpr u32 kMaxMarks = 256;

  CDamageMarks(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer);
  ~CDamageMarks() override;

  s32 GetCategory() const override { return 2; }
  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>&) override {}
  const GVec2<float>& GetPosition() const override { return mCentre; }
  void Reset() override;

  u32 GetMarkCount() const { return mMarks.size(); }
  const TDamageMark& GetMark(u32 i) const { return mMarks[i]; }
  float GetCornerAlpha() const { return mCornerAlpha; }

 private:
  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void OnDamageDone(const TMsgDamageDone* msg);
  void OnPlayerMoved(const TMsgEntityMoved* msg);
  void OnStatChanged(const TMsgStatChanged* msg);
  void Refresh(u32 elapsedMs);
  bool LifeIsLow() const;

  WeakPtr<CChannel> mHud;
  WeakPtr<CChannel> mPlayer;
  dtl::vector<TDamageMark> mMarks;
  GVec2<float> mCentre{0.0f, 0.0f};
  GVec2<float> mSize{0.0f, 0.0f};
  bool mRefreshRequested = false;
  s32 mRefreshCountdown = 33;
  float mLife = 0.0f;
  float mMaxLife = 0.0f;
  float mCornerAlpha = 0.0f;
  u32 mMarkTime = 1;
  u32 mCornerTimeLeft = 0;
  float mLowLife = 0.0f;
  GVec3<float> mPlayerPosition{0.0f, 0.0f, 0.0f};
  GVec3<float> mPlayerDirection{0.0f, -1.0f, 0.0f};
  u32 mPlayerId = 0xFFFFFFFFu;
};

class CEnemyDamagedMark final : public CHUDElement {
 public:
  enum ESprite : s32 { kArm = 0, kHarmless = 1 };

  CEnemyDamagedMark(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                    IHUDDrawer* drawer);
  ~CEnemyDamagedMark() override;

  s32 GetCategory() const override { return 2; }
  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>&) override {}
  const GVec2<float>& GetPosition() const override { return mCentre; }

  s32 GetTimeLeft() const { return mTimeLeft; }
  float GetSpread() const { return mSpread; }

 private:
  void OnPlayerCreated(const TMsgPlayerCreated* msg, CChannel* channel);
  void OnDamageDone(const TMsgDamageDone* msg);

  WeakPtr<CChannel> mHud;
  // Where the players are announced: every damage reported there is seen.
  WeakPtr<CChannel> mDamages;
  GVec2<float> mCentre{0.0f, 0.0f};
  u32 mPlayerId = 0xFFFFFFFFu;
  s32 mTimeLeft = 0;
  u32 mHitTime = 100;
  u32 mKillTime = 100;
  u32 mHarmlessTime = 100;
  bool mKill = false;
  float mSpread = 2.0f;
  float mSpeed = 0.0f;
  float mKillSpeed = 0.0f;
  bool mHarmless = false;
  bool mRegistered = false;
};

CHUDElement* CreateDamageMarks(const char* name, u32 id, const resLock& config, CChannel* hud,
                               const resLock& parameters, IHUDDrawer* drawer);
CHUDElement* CreateEnemyDamagedMark(const char* name, u32 id, const resLock& config, CChannel* hud,
                                    const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
