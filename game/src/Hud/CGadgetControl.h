#pragma once
// The gadget button ("Gadgets"): a touch button showing the player's equipped gadget, how many are
// left, a clock-wipe while it cools down and a short flash when the count grows or the cool-down ends.
// Hidden while the player has no gadget.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Hud/CTouchButton.h"

namespace qoz::game {

struct TMsgPlayerCreated;
struct TMsgStatChanged;

class CGadgetControl final : public CTouchButton {
 public:
  CGadgetControl(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                 IHUDDrawer* drawer);
  ~CGadgetControl() override;

  void Update(u32 elapsedMs) override;

  s32 GetCount() const { return mCount; }
  s32 GetFlashTimer() const { return mFlashTimer; }
  // 0 just used, 1 ready.
  float GetCooldown() const { return mAlpha; }
  // The count as drawn ("3+" past the maximum) and the number font it is drawn in.
  void FormatCount(char (&out)[32], s32& font) const;

 private:
  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void OnStatChanged(const TMsgStatChanged* msg);
  void DrawCount(float alpha);

  GVec2<float> mCountOffset{0.0f, 0.0f};
  s32 mAmmoFont = 0, mTotalFont = 0, mEmptyFont = 0;
  s32 mCount = 0;
  s32 mFlashTimer = 0;
  s32 mFlashTime = 0;
  // The player's stats table reports the cool-down here.
  CChannel mStatsChannel;
  s32 mMaxAmount = -1;
  WeakPtr<CChannel> mHud;
  WeakPtr<CChannel> mItemChannel;
};

CHUDElement* CreateGadgetControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                                 const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
