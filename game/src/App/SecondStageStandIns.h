#pragma once
// The game modules the second start-up stage creates whose systems are not built yet: stand-ins with
// the name and type identity the game finds them by (see GameModuleStandIns.h). Each system replaces
// its stand-in with the real module.
#include "Modules/Social/CFriendsGameModule.h"
#include "Modules/Sound/CMusicGameModule.h"
#include "Modules/Sound/CSoundGameModule.h"
#include "Modules/Notifications/CLocalPushNotificationsModule.h"
#include "Modules/Online/CTarvockRemoteTimeModule.h"
#include "App/GameModuleStandIns.h"
// The tools module is real; the teardown removes it when it exists.
#include "Modules/Tools/CToolsGameModule.h"
#include "com/module/CCommunityModule.h"
// The telemetry module is real; the game finds it here with the stand-ins.
#include "Modules/Metrics/CTarvockTelemetryModule.h"

namespace qoz::game {


// The frame-rate meter: it keeps the display mode it is given (1 compact, 2 frame, 3 resource);
// drawing the figures comes with the debugging tools.
class CFrameRateMeterModule final : public CGameModuleStandIn {
 public:
  static constexpr const char* kName = "FrameRateMeterModule";
  CFrameRateMeterModule() : CGameModuleStandIn(kName, &sReported) {}
  TTypeKey GetTypeId() override { return dtl::TypeId<CFrameRateMeterModule>::Id(); }
  void SetDisplayMode(s32 mode) { mMode = mode; }
  s32 GetDisplayMode() const { return mMode; }

 private:
  static inline bool sReported = false;
  s32 mMode = 0;
};

}  // namespace qoz::game
