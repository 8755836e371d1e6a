#include "Modules/Tools/DebugDataCommands.h"

#include "Modules/Engagement/AchievementMessages.h"
#include "App/AppMessages.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Notifications/LocalPushNotificationMessages.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/CLoadingScreenManager.h"
#include "Data/CLocationsRegistry.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "gut/CGameStates.h"
#include "gut/GuiServices.h"
#include "qot/modules/OsEventQueue.h"
#include "qot/ptable/CPropTable.h"
#include "qot/debug/assert.h"
#include "res/CRes.h"
#include "res/EditRes.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;

struct TCommand {
  const char* mName;
  void (*mBody)();
};

// A developer's stand-in for the online profile's login: the states name the user id that the
// metrics and the telemetry uploader then know.
void SetUserId(const CPropTable& arguments) {
  const char* id = GetPropString(NS("user_id"), arguments, "");
  if (!id || !id[0] || !CTarvockGameApp::GetInstance()) return;
  CChannel* channel = CChannelRegistry::Get()->FindChannel("Application");
  if (!channel) return;
  TMsgTokenSet message;
  message.mType = TOKEN_TYPE_USER_ID;
  message.mToken = qot::HashStringCS(id);
  channel->SendMessage(message);
}
// A developer's sender of local push notifications (the shop's deals and the live events send them
// in the game): {.text .title .seconds}, due that many seconds after the current reference time.
void AddLocalPushNotification(const CPropTable& arguments) {
  CChannel* channel = CTarvockGameApp::GetInstance() ? CChannelRegistry::Get()->FindChannel("Application") : nullptr;
  const u32 seconds = GetPropUInt(NS("seconds"), arguments, 0);
  if (!channel || seconds == 0) return;
  TMsgQueryRefTime now;
  channel->SendMessage(now);
  const s64 base = now.mAnswered && now.mTime ? s64(now.mTime) : GetUnixTimeNow();
  const s64 date = base + s64(seconds);
  if (date > s64(0xFFFFFFFFu)) return;
  channel->SendMessage(TMsgAddLocalPushNotification(u32(date), GetPropString(NS("text"), arguments, ""),
                                                    GetPropString(NS("title"), arguments, ""), NS("Develop")));
}
// A developer's stand-in for the achievements module's word on an achievement, for runs without a
// match: {.name .type .current .target} as the module sends it ("type" 0 unlocked, 1 progress).
void AchievementEvent(const CPropTable& arguments) {
  CChannel* channel = CTarvockGameApp::GetInstance() ? CChannelRegistry::Get()->FindChannel("Application") : nullptr;
  const char* name = GetPropString(NS("name"), arguments, "");
  const u32 type = GetPropUInt(NS("type"), arguments, TMsgAchievementEvent::kProgress);
  const u32 current = GetPropUInt(NS("current"), arguments, 0);
  const u32 target = GetPropUInt(NS("target"), arguments, 0);
  if (!channel || !name || !name[0] || type > TMsgAchievementEvent::kLoadedProgress || current > 0x7FFFFFFFu ||
      target > 0x7FFFFFFFu)
    return;
  channel->SendMessage(TMsgAchievementEvent{name, s32(type), s32(target), s32(current)});
}
// A developer's stand-in for the scoreboard's final word on a match: {.mode .score .kills .deaths}
// ("mode" 0 single player, 1 multiplayer), the local player's results as the results screen sends them.
void MatchResults(const CPropTable& arguments) {
  CChannel* channel = CTarvockGameApp::GetInstance() ? CChannelRegistry::Get()->FindChannel("Application") : nullptr;
  if (!channel) return;
  TMsgFinishedMatchResults results;
  results.mMatch.mGameMode = s32(GetPropUInt(NS("mode"), arguments, 0) ? 1 : 0);
  results.mPosition = 1;
  results.mScore = GetPropUInt(NS("score"), arguments, 0);
  results.mKills = GetPropUInt(NS("kills"), arguments, 0);
  results.mDeaths = GetPropUInt(NS("deaths"), arguments, 0);
  channel->SendMessage(results);
}
// A developer's stand-in for the player leaving the game: the platform's focus-loss event, as the
// shell pushes it when the window loses focus, for runs without a window. "GainFocus" brings it back.
void PushFocus(bool focused) {
  CPropTable table;
  table.CreateBody();
  table.Add(NS(sal::kOsEventAppHasFocus), focused);
  sal::PushOsEvent(sal::EEvent_FocusChanged, table);
}
void LoseFocus() { PushFocus(false); }
void GainFocus() { PushFocus(true); }
constexpr TCommand kCommands[] = {
    {"EraseGameData", &EraseGameData},
    {"AddGrindCoins", &AddGrindCoins},
    {"AddPremiumCoins", &AddPremiumCoins},
    {"TARVOCK_ReloadLocations", &ReloadLocations},
    {"LoseFocus", &LoseFocus},
    {"GainFocus", &GainFocus},
};

void GrantCoins(s32 type) {
  // The channel lives with the application; without one there is nobody to credit.
  if (!CTarvockGameApp::GetInstance()) return;
  CChannel* channel = CChannelRegistry::Get()->FindChannel("Application");
  if (!channel) return;
  TMsgAddCoins message;
  message.mAmount = kDebugCoinGrant;
  message.mCoinType = type;
  message.mSource = COIN_SOURCE_DEVELOP_OPTION;
  message.mExtra = 0;
  channel->SendMessage(message);
}

}  // namespace

void RegisterDebugDataCommands(CGameStates& states) {
  for (const TCommand& command : kCommands) states.RegisterTrigger(NS(command.mName), gut::TTriggerCallback(command.mBody));
  states.RegisterTrigger(NS("SetUserId"), gut::TTriggerCallback(&SetUserId));
  states.RegisterTrigger(NS("AddLocalPushNotification"), gut::TTriggerCallback(&AddLocalPushNotification));
  states.RegisterTrigger(NS("AchievementEvent"), gut::TTriggerCallback(&AchievementEvent));
  states.RegisterTrigger(NS("MatchResults"), gut::TTriggerCallback(&MatchResults));
}

void AddGrindCoins() { GrantCoins(COIN_TYPE_GRIND); }
void AddPremiumCoins() { GrantCoins(COIN_TYPE_PREMIUM); }
void ReloadLocations() {
  CLocationsRegistry* registry = CLocationsRegistry::Get();
  if (registry->Load()) return;
  // A match started after a failed read finds no location and makes no level: say why here. A
  // reload that read the list and kept the tip screens of the first read answers false too, as every
  // flow's reload after start-up does: no failure.
  if (!registry->ReadTheListLastTime())
    QOZ_ASSERT_MSG(false, "TARVOCK_ReloadLocations: the locations list could not be read");
  else if (!CLoadingScreenManager::Get()->HasBatch(qot::HashStringNS(CLocationsRegistry::kTipScreensBatch)))
    QOZ_ASSERT_MSG(false, "TARVOCK_ReloadLocations: the locations' tip screens could not be read");
}

void EraseGameData() {
  CTarvockGameApp* app = CTarvockGameApp::GetInstance();
  if (!app) return;
  app->ClearSaveFiles();
  if (CGameStates* states = app->GetGameStates()) states->QueueAction(NS("DATA_ERASED"), 0);
}

void CTarvockGameApp::ClearSaveFiles() {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  res::CRes empty;
  if (root.IsEmpty() || !root.SetType(res::TYPE_DICT) || !res::EditRes::ToRes(tree, empty)) return;
  gui::CGameDataManager* data = GetGameDataManager();
  if (!data) return;
  // The action is queued whatever happens, so a file left holding the old data must say so.
  const qot::io::CFileId profile = qot::io::MakeInstanceFileId(qot::io::CFileId(kProfileSaveFile));
  if (!data->WriteRecord(profile, empty))
    QOZ_ASSERT_MSG(false, "EraseGameData: \"%s\" could not be emptied", profile.GetFullPath());
  qot::io::CFileId settings;
  if (GetSettingsFile(settings) && !data->WriteRecord(settings, empty))
    QOZ_ASSERT_MSG(false, "EraseGameData: \"%s\" could not be emptied", settings.GetFullPath());
  // The states may run the second stage again over the emptied data.
  if (mData) mData->mSecondStageDone = false;
}

}  // namespace qoz::game
