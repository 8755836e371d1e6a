#pragma once
// Turns the player's usage-sharing option, the float "usage_sharing" of the application's settings
// (1 shared, 0 not), into the game-state actions "SHARING_ENABLED" and "SHARING_DISABLED", so that the
// states can switch data collection on and off. Each enable announces the current choice once on the
// next update, and again whenever it changes while the module runs. Sharing is on unless the player
// turned it off.
#include "gut/IGameModule.h"

namespace qoz::game {

class CUsageSharingModule final : public IGameModule {
 public:
  static constexpr const char* kName = "UsageSharingModule";

  CUsageSharingModule();
  int Init() override;
  void End() override {}
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent&) override { return 0; }
  int OnTouch(const qot::input::TInputEvent&) override { return 0; }
  int OnAccelerometer(const qot::input::TInputEvent&) override { return 0; }
  int OnStick(const qot::input::TInputEvent&) override { return 0; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CUsageSharingModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  float GetLastValue() const { return mLastValue; }

 private:
  float mLastValue = -1.0f;
};

}  // namespace qoz::game
