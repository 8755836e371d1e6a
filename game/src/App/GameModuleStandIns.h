#pragma once
// The game modules the first start-up stage creates whose systems are not built yet. Each is a
// stand-in with the name and type identity the rest of the game looks it up by: it can be added,
// enabled and disabled, it says once (an engine report) that it is not available yet, and any
// operation that would answer a result answers kNotAvailableYet instead of a made-up success.
// Each system replaces its stand-in with the real module of the same name.
#include "gut/CExitFlowModule.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "gut/app/CDownloadNewContentModule.h"
// The engine's store module is real; the game finds it here with the stand-ins.
#include "gut/online/CShopModule.h"
// The multiplayer module is real; the game finds it here with the stand-ins.
#include "Multiplayer/CMultiplayerGameModule.h"
// The community manager is real; the game finds it here with the stand-ins.
#include "Social/CCommunityManagerModule.h"
// The unique-id, status message and online game services modules are real.
#include "Modules/Online/CHttpStatusMesgModule.h"
#include "Modules/Online/COnlineGameServicesModule.h"
#include "Modules/Online/CUniqueIdModule.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
// The mission game module is real; the game finds it here with the stand-ins.
#include "Missions/CMissionGameModule.h"
// The usage-sharing switch is real; the game finds it here with the stand-ins.
#include "Modules/Metrics/CUsageSharingModule.h"
// The match statistics module is real.
#include "Modules/Match/CMatchStatsModule.h"
// The skills screen's module is real.
#include "Modules/Profile/CSkillsGameModule.h"
// The shop game module is real.
#include "Modules/Shop/CShopGameModule.h"
// The live-events module is real.
#include "Modules/Events/CEventsGameModule.h"
// The notifications module is real.
#include "Modules/Notifications/CNotificationsGameModule.h"
// The character screens, the loading progress and the splash and transition modules are real.
#include "Modules/Profile/CPlayerCreationGameModule.h"
#include "FrontEnd/CLoadingProgressModule.h"
#include "FrontEnd/CSplashScreenModule.h"
// The daily rewards, achievements and buy suggestions modules are real.
#include "Modules/Engagement/CAchievementsModule.h"
#include "Modules/Shop/CBuySuggestionsModule.h"
#include "Modules/Engagement/CDailyRewardsModule.h"
// The dressing room and screenshot room module is real.
#include "Modules/Shop/CCustomizerGameModule.h"
// The match browser and party modules are real.
#include "Modules/Multiplayer/CMatchBrowserModule.h"
#include "Modules/Multiplayer/CMultiplayerPartyGameModule.h"
// The faction balancer and the lobby are real.
#include "Modules/Multiplayer/CFactionBalancerModule.h"
#include "Modules/Multiplayer/CLobbyModule.h"

namespace qoz::game {

enum EStandInAnswer : s32 {
  kNotAvailableYet = -1,
};

class CGameModuleStandIn : public IGameModule {
 public:
  ~CGameModuleStandIn() override = default;

  // Active but idle; the first activation of the class reports that it is not available yet.
  int Init() override;
  void End() override {}
  void Update(u32 ms) override { (void)ms; }
  qot::HashStringNS GetName() override { return qot::HashStringNS(mName); }

  // What a caller that wants an answer of the module gets: reported (once per class) and
  // kNotAvailableYet.
  EStandInAnswer Ask(const char* operation);
  const char* GetNameText() const { return mName; }

 protected:
  CGameModuleStandIn(const char* name, bool* reported) : mName(name), mReported(reported) {}

 private:
  void ReportOnce(const char* what);

  const char* mName;
  bool* mReported;
};

}  // namespace qoz::game

// One stand-in class: its own type identity and the name the game finds it by.
#define QOZ_GAME_MODULE_STAND_IN(Class, Name)                                              \
  class Class final : public ::qoz::game::CGameModuleStandIn {                             \
   public:                                                                                 \
    static constexpr const char* kName = Name;                                             \
    Class() : CGameModuleStandIn(Name, &sReported) {}                                      \
    ::qoz::TTypeKey GetTypeId() override { return ::qoz::dtl::TypeId<Class>::Id(); }       \
                                                                                           \
   private:                                                                                \
    static inline bool sReported = false;                                                  \
  }

namespace qoz::game {


}  // namespace qoz::game
