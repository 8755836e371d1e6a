#pragma once
// The connection checker: a small game module that, once armed, waits for the offer wall of the
// community layer to come up while a pop-up is shown, then raises its action. It gives up, raising
// nothing, when the device has no network. Unarmed it does nothing, every frame.
//
// Arming is this game's own: Arm, which the application's script function "TARVOCK_CheckConnection"
// (".popup" a layout, ".action" the action) calls.
#include "gut/IGameModule.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"

namespace qoz::social::modules {

class CConnectionCheckerModule final : public IGameModule {
 public:
  static constexpr const char* kArmTrigger = "TARVOCK_CheckConnection";
  enum EState : s32 { kIdle = 0, kChecking = 1 };

  int Init() override { return 1; }
  void End() override {}
  void Update(u32) override { Check(); }
  int OnKey(const qot::input::TInputEvent&) override { return 0; }
  int OnTouch(const qot::input::TInputEvent&) override { return 0; }
  // Taken, so the modules after this one do not hear it.
  int OnAccelerometer(const qot::input::TInputEvent&) override { return 1; }
  int OnStick(const qot::input::TInputEvent&) override { return 0; }
  TTypeKey GetTypeId() override;
  qot::HashStringNS GetName() override;

  // One step of the check; answers the state after it.
  s32 Check();
  void Arm(const char* popupLayout, const qot::HashStringNS& actionOnSuccess);

  s32 GetState() const { return mState; }
  bool IsPopupShown() const { return mPopupShown != 0; }

  // What the check asks, for tests; null restores the community manager's and the platform's.
  using TProbe = bool (*)();
  static void SetProbes(TProbe offerWallUp, TProbe networkAvailable);

 private:
  s32 mState = kIdle;
  resFileId mPopupLayout;
  u8 mPopupShown = 0;
  qot::HashStringNS mActionOnSuccess;
};

}  // namespace qoz::social::modules
