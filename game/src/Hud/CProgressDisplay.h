#pragma once
// A stat counter ("ProgressDisplay"): the progress, a separator and the maximum, with an optional
// background, a progress bar, an icon and a flash that lights up when the progress grows. The three
// stats come from the level's or the local player's stats; the element shows only while its
// activation stat is at least 1.
#include "Game/CChannel.h"
#include "Hud/CHUDElement.h"

namespace qoz::game {

struct TMsgLevelStatusChanged;
struct TMsgPlayerCreated;
struct TMsgStatChanged;

class CProgressDisplay final : public CHUDElement {
 public:
  enum ESource : s32 { kSourceNone = -1, kSourceLevel = 0, kSourcePlayer = 1 };

  CProgressDisplay(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer);
  ~CProgressDisplay() override;

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>& position) override { mPosition = position; }
  const GVec2<float>& GetPosition() const override { return mPosition; }

  CChannel& GetChannel() { return mChannel; }
  s32 GetActivation() const { return mActivation.mValue; }
  s32 GetProgress() const { return mProgress.mValue; }
  s32 GetMaximum() const { return mMaximum; }
  float GetFlashAlpha() const { return mFlashAlpha; }

 private:
  struct TStat {
    u32 mId = 0xFFFFFFFFu;
    s32 mSource = kSourceNone;
    s32 mValue = -1;
  };
  struct TImage {
    s32 mSprite = -1;
    GVec2<float> mOffset{0.0f, 0.0f};
  };

  void OnStatChanged(const TMsgStatChanged* msg);
  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg, CChannel* channel);
  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void Subscribe(CChannel* owner, s32 source);
  void Apply(u32 statId, float value);
  void ReadImage(const resLock& config, const char* key, TImage& image);
  void DrawImage(const TImage& image, const GColor<float>& colour);

  CChannel mChannel;
  WeakPtr<CChannel> mHud;
  GVec2<float> mPosition{0.0f, 0.0f};
  TStat mActivation;
  TStat mProgress;
  u32 mMaximumId = 0xFFFFFFFFu;
  s32 mMaximum = -1;
  GVec2<float> mTextOffset{10.0f, 10.0f};
  s32 mFont = 2;
  u32 mSeparation = 0;
  TImage mBackground, mBar, mIcon, mFlash;
  u32 mFlashDuration = 500;
  s32 mFlashLeft = 0;
  float mFlashAlpha = 0.0f;
};

CHUDElement* CreateProgressDisplay(const char* name, u32 id, const resLock& config, CChannel* hud,
                                   const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
