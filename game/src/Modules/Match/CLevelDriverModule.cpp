#include "Modules/Match/CLevelDriverModule.h"

#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Data/MatchNames.h"
#include "Entities/CEntity.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannelRegistry.h"
#include "Hud/CPlayerInput.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/CNetAdapter.h"
#include "Level/LevelComponents.h"
#include "qot/mem/CreateObjects.h"
#include <cstdarg>

#include "sal/crt.h"

namespace qoz::game {

namespace {

CLevelDriverModule::TReportSink gSink = nullptr;

void Report(bool error, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report(bool error, const char* format, ...) {
  if (!gSink) return;
  char text[512];
  va_list args;
  va_start(args, format);
  sal::VSPrintf(text, s32(sizeof text), format, args);
  va_end(args);
  gSink(text, error);
}

void SendOnApplication(s32 status, CLevel* level) {
  if (CChannel* application = ApplicationChannel()) application->SendMessage(TMsgLevelStatusChanged{status, qotNetInt64(), level});
}

}  // namespace

void CLevelDriverModule::SetReportSink(TReportSink sink) { gSink = sink; }

CLevelDriverModule::CLevelDriverModule() = default;

CLevelDriverModule::~CLevelDriverModule() { DestroyLevel(); }

int CLevelDriverModule::Init() {
  DestroyLevel();
  CLocationsRegistry* locations = CLocationsRegistry::Get();
  if (locations->GetLocationCount() == 0) locations->Load();
  const CLocationDesc* location = locations->FindLocation(kLocation);
  const CLevelDesc* desc = location ? location->GetLevelDesc() : nullptr;
  if (!desc) {
    Report(true, "level \"%s\": no such location with a level description", kLocation);
    return 1;
  }
  mLevel = cfg::CreateObject<CLevel>(0);
  if (!mLevel) return 1;
  mLevel->GetLevelChannel()->RegisterCallback<TMsgLevelStatusChanged>(this, &CLevelDriverModule::OnLevelStatusChanged);
  // Offline, the match's messages still go through the adapter: an empty session gives it the
  // kinds, delivered here.
  CNetAdapter* adapter = CNetAdapter::Get();
  if (!adapter->GetGameSession().IsValid() && adapter->GetRegisteredCount() == 0) adapter->AttachGameSession(comGameSession());
  // The match is the game parameters' single-player deathmatch, set as the menus would set it; the
  // match (its bots among it) then reads it back from the match configuration module.
  TMatchConfig config;
  if (CChannel* application = ApplicationChannel()) {
    const CGameParams* params = CGameParams::Get();
    if (const TMatchConfig* preset = params ? params->GetMatchConfig(GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH) : nullptr) {
      // A second start keeps what was found before the first.
      if (!mFound.IsAnswered()) application->SendMessage(TMsgQueryMatchConfig{&mFound});
      application->SendMessage(TMsgSetGameMode{GAME_MODE_SINGLEPLAYER});
      application->SendMessage(TMsgSetMatchConfig{MATCH_MODE_DEATHMATCH, preset->mLocation, preset->mTimeLimit,
                                                  preset->mScoreLimit, preset->mAutoAssist, preset->mBotCount, true});
    }
    application->SendMessage(TMsgQueryMatchConfig{&config});
  }
  if (!config.IsAnswered()) Report(true, "level \"%s\": no match configuration answered; the match runs without one", kLocation);
  if (!mLevel->Init(adapter->GetLocalPlayerId(), desc, config.IsAnswered() ? &config : nullptr)) {
    Report(true, "level \"%s\" did not initialise (its description names no scene)", kLocation);
    DestroyLevel();
    return 1;
  }
  // The player's devices reach the level through its player input, which the HUD publishes its
  // controls to while the level loads.
  mInput = cfg::CreateObject<CPlayerInput>(0, {}, mLevel->GetLevelChannel());
  SendOnApplication(kLevelCreated, mLevel);
  return 1;
}

void CLevelDriverModule::End() {
  DestroyLevel();
  RestoreMatchConfig();
}

void CLevelDriverModule::RestoreMatchConfig() {
  const TMatchConfig found = mFound;
  mFound = TMatchConfig();
  CChannel* application = found.IsAnswered() ? ApplicationChannel() : nullptr;
  if (!application) return;
  application->SendMessage(TMsgSetGameMode{found.mGameMode});
  application->SendMessage(TMsgSetMatchConfig{found.mMatchMode, found.mLocation, found.mTimeLimit, found.mScoreLimit,
                                              found.mAutoAssist, found.mBotCount, true});
}

void CLevelDriverModule::DestroyLevel() {
  cfg::DestroyObject(0, mInput);
  mInput = nullptr;
  if (!mLevel) return;
  SendOnApplication(kLevelGoingAway, mLevel);
  cfg::DestroyObject(0, mLevel);
  mLevel = nullptr;
  mPlaying = false;
  mTick = 0;
}

void CLevelDriverModule::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (!mLevel) return;
  switch (msg->mStatus) {
    case kLevelLoadingError: {
      const CLevelCarpet* carpet = mLevel->GetComponent<CLevelCarpet>();
      Report(true, "level \"%s\" did not load: %s", kLocation,
             carpet && carpet->GetFailure() ? carpet->GetFailure() : "loading error");
      break;
    }
    case kLevelLoadFinished:
      mLevel->GetLevelChannel()->DelayMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr}, 0);
      break;
    case kLevelReadyToPlay:
      if (!mPlaying) {
        FollowLocalPlayer();
        ReportLoaded();
      }
      mPlaying = true;
      break;
    default:
      break;
  }
}

void CLevelDriverModule::FollowLocalPlayer() {
  // The match controller made the local player before the level turned ready to play.
  const CEntity* player = mLevel->GetPlayerEntity();
  if (!player) {
    Report(true, "level \"%s\": no local player to follow", kLocation);
    return;
  }
  if (CChannel* all = mLevel->GetEntitiesChannel()) all->SendMessage(TMsgLinkCameraToEntity{player->mId});
}

void CLevelDriverModule::ReportLoaded() {
  const CLevelCarpet* carpet = mLevel->GetComponent<CLevelCarpet>();
  const CEntityMgr* entities = mLevel->GetEntityMgr();
  char kinds[256] = "";
  u32 used = 0;
  for (s32 type = 0; entities && type < ENTITY_TYPE_COUNT; ++type) {
    dtl::vector<const CEntity*> list;
    entities->GetEntitiesOfType(type, &list);
    if (list.empty() || used >= sizeof kinds) continue;
    const s32 n = sal::SPrintf(kinds + used, s32(sizeof kinds - used), "%s%u %s", used ? ", " : "", list.size(),
                               GetEntityTypeName(type));
    if (n > 0) used += u32(n);
  }
  Report(false, "level \"%s\" loaded: scene with %u groups and %u triggers, physics with %u nodes, %u entities (%s)",
         kLocation, carpet ? carpet->GetSceneGroupCount() : 0, carpet ? carpet->GetSceneTriggerCount() : 0,
         carpet ? carpet->GetPhysicsNodeCount() : 0, entities ? entities->GetEntityCount() : 0, kinds);
}

void CLevelDriverModule::Update(u32 ms) {
  if (!mLevel) return;
  // Each frame of play lets the entities glide to their placements, then renders the level: its
  // entities (and the camera that follows the player), its HUD and its presentation.
  if (mPlaying) mLevel->GetLevelChannel()->SendMessage(TMsgOnPostUpdate{s32(ms)});
  if (mPlaying) mLevel->GetLevelChannel()->SendMessage(TMsgOnRender{ms});
  // The level ticks only once play begins, but loading waits on ticks too: the presentation checks
  // its scene triggers on each.
  if (!mPlaying) {
    mLevel->GetLevelChannel()->SendMessage(TMsgOnTick{mTick, LevelTickTimeMs(mTick)});
    return;
  }
  if (mInput) mInput->Update();
  if (mTick >= kTicks) return;
  mLevel->GetLevelChannel()->SendMessage(TMsgOnTick{mTick, LevelTickTimeMs(mTick)});
  if (++mTick == kTicks) Report(false, "level \"%s\" ran %u ticks", kLocation, mTick);
}

int CLevelDriverModule::OnKey(const qot::input::TInputEvent& event) {
  if (!mInput || event.mKind != qot::input::EInputEventKind_Button) return 0;
  return mInput->OnKeyEvent(static_cast<const qot::input::TInputEventButton&>(event));
}

int CLevelDriverModule::OnTouch(const qot::input::TInputEvent& event) {
  if (!mInput || event.mKind != qot::input::EInputEventKind_Touch) return 0;
  return mInput->OnTouchEvent(static_cast<const qot::input::TInputEventTouch&>(event));
}

int CLevelDriverModule::OnStick(const qot::input::TInputEvent& event) {
  if (!mInput || event.mKind != qot::input::EInputEventKind_Stick) return 0;
  return mInput->OnAxisEvent(static_cast<const qot::input::TInputEventStick&>(event));
}

}  // namespace qoz::game
