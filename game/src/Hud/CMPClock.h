#pragma once
// The multiplayer match clock ("MultiplayerClock"): the time left as minutes and seconds, hidden while
// the match has no time limit, with a shaking, pulsing red look once the match hurries up.
#include "Game/WeakPtr.h"
#include "Hud/CHUDElement.h"

namespace qoz::game {

struct TMsgSetTimeLimit;
struct TMsgMatchHurryUp;

class CMPClock final : public CHUDElement {
 public:
  enum ESprite : s32 { kBackground = 0, kHurryUpBackground = 1, kClockIcon = 2, kGlow = 3 };

  // What the clock's messages change, kept apart so that its registrations end with it.
  class Data : public CWeakRefTarget {
   public:
    void OnSetTimeLimit(const TMsgSetTimeLimit* msg);
    void OnHurryUp(const TMsgMatchHurryUp* msg);

    bool mNoLimit = true;
    s32 mSecondsLeft = 0;
    GVec2<float> mBackgroundOffset, mClockOffset, mTextOffset, mRedTextOffset, mGlowOffset;
    s32 mFont = 0, mRedFont = 0;
    s32 mSeparation = 0, mRedSeparation = 0;
    bool mHurryUp = false;
    s32 mCountdown = 0;
    s32 mLastSeconds = -1;
  };

  CMPClock(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
           IHUDDrawer* drawer);
  ~CMPClock() override;

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>& position) override { mPosition = position; }
  const GVec2<float>& GetPosition() const override { return mPosition; }
  void Reset() override {}

  const Data& GetData() const { return *mData; }

 private:
  void DrawDigits(const GVec2<float>& at, s32 font, s32 separation, s32 minutes, s32 seconds);

  GVec2<float> mPosition{0.0f, 0.0f};
  Data* mData = nullptr;
};

CHUDElement* CreateMPClock(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                           IHUDDrawer* drawer);

}  // namespace qoz::game
