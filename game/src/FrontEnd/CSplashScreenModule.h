#pragma once
// The two small modules of the splash and the screen transitions, switched on and off by the game
// states. The splash module makes the splash's press-a-key label ("PressKeyLabel") blink while it is
// enabled and hides it when disabled: fully visible for about 0.4 s, a fade over 1 s, hidden for
// about 0.2 s, then back at once. The transition module moves the 2D layer "7" two places earlier in
// the draw order while it is enabled, and back when disabled.
#include "gut/IGameModule.h"

namespace qoz::game {

class CSplashScreenModule final : public IGameModule {
 public:
  static constexpr const char* kName = "SplashScreenModule";
  static constexpr const char* kLabel = "PressKeyLabel";

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CSplashScreenModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The blink step on a label of alpha `alpha`, `dt` seconds on: the label's new alpha.
  float Step(float alpha, float dt);
  float GetVisibleTime() const { return mVisibleTime; }
  float GetHiddenTime() const { return mHiddenTime; }

 private:
  // Time units (100 a second) the label has been fully visible / fully hidden.
  float mVisibleTime = 0.0f;
  float mHiddenTime = 0.0f;
};

class CTransitionModule final : public IGameModule {
 public:
  static constexpr const char* kName = "TransitionModule";
  static constexpr const char* kLayer = "7";

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CTransitionModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
};

}  // namespace qoz::game
