#include "Modules/Shop/CCustomizerGameModule.h"

#include "Actions/ActionNames.h"
#include "App/AppMessages.h"
#include "Modules/Shop/TScreenshotData.h"
#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Data/DataReaders.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Hud/CPlayerInput.h"
#include "Hud/HudMessages.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/LevelCarpetMessages.h"
#include "Level/LevelMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "sal/crt.h"
#include "sal/paths.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

// Action events the module sends to (and hears from) the character.
enum : s32 {
  kEventPlayerReady = 33,
  kEventCharacterIntro = 34,
  kEventCheckWeapon = 48,
  kEventCheckHead = 50,
  kEventCheckBody = 51,
  kEventCheckLegs = 52,
  kEventItemBought = 53,
  kEventInitialEquipCompleted = 56,
  kEventSleepWakeUp = 60,
};

const char* const kTriggers[CCustomizerGameModule::kTriggerCount] = {
    "Startup",          "ShowCharacter",         "HideCharacter",  "RebuildCharacter",
    "Character_ReadyToPlay", "NewPlayerProfile",  "SetAnimationMode", "PrepareNextScreenshot",
    "SetCustomizerMode", "TakeScreenshot",       "StartLog",       "EndLog",
    "ResetScreenshots",  "DressingRoom_RaiseLevelTrigger", "LaunchActionEvent",
};

qotNetInt64 MakeId(u32 high, u32 low) {
  qotNetInt64 id;
  id.mHigh = high, id.mLow = low;
  return id;
}

CEngine* Engine() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetEngine() : nullptr;
}

bool IsScreenshotMode(s32 mode) {
  return mode == CCustomizerGameModule::kModeScreenshot || mode == CCustomizerGameModule::kModeScreenshotSmall;
}

bool IsDressingRoomMode(s32 mode) {
  return mode == CCustomizerGameModule::kModeNormal || mode == CCustomizerGameModule::kModeFriend;
}

void QueueAction(const char* action) {
  if (CGameStates* states = GetGameStatesService()) states->QueueAction(NS(action), 0);
}

void RaiseNow(const char* action) {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(NS(action));
}

}  // namespace

// ---- the assets cache ----

CAssetsCache* CAssetsCache::Get() {
  CSingleton<CAssetsCache>::Create();
  return CSingleton<CAssetsCache>::Get();
}

template <>
void CAssetsCache::RegisterAsset<gfxScnObj>(const qot::HashStringNS& name, const gfxScnObj& object) {
  for (asset_info_t& asset : mAssets) {
    if (asset.mName != name) continue;
    asset.mObject = object;
    asset.mEmpty = object.IsEmpty();
    return;
  }
  if (mAssets.size() >= kMaxAssets) return;
  asset_info_t entry;
  entry.mName = name;
  entry.mObject = object;
  entry.mEmpty = object.IsEmpty();
  mAssets.push_back(entry);
}

const gfxScnObj* CAssetsCache::FindAsset(const qot::HashStringNS& name) const {
  for (const asset_info_t& asset : mAssets)
    if (asset.mName == name) return &asset.mObject;
  return nullptr;
}

void CCustomizerGameModule::TPlayerAssetsCache::OnMsgEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity || entity->GetType() != ENTITY_TYPE_PLAYER) return;
  const CEntityCarpet* carpet = entity->GetComponent<CEntityCarpet>();
  if (!carpet) return;
  CAssetsCache::Get()->RegisterAsset<gfxScnObj>(NS("player_assets"), carpet->GetSceneObject());
}

// ---- the carpet ----

CCustomizerGameModule::Carpet::~Carpet() {
  cfg::DestroyObject(0, mScreenshotData);
  mScreenshotData = nullptr;
  cfg::DestroyObject(0, mInput);
  mInput = nullptr;
  cfg::DestroyObject(0, mLevel);
  mLevel = nullptr;
}

void CCustomizerGameModule::Carpet::OnRender(unsigned time) {
  if (mLevel) mLevel->GetLevelChannel()->SendMessage(TMsgOnRender{time});
}

void CCustomizerGameModule::Carpet::OnPostUpdate(gfxScene, int dt) {
  if (mLevel && dt >= 1) mLevel->GetLevelChannel()->SendMessage(TMsgOnPostUpdate{dt});
}

// ---- the module ----

qotNetInt64 CCustomizerGameModule::LocalPlayerId() { return MakeId(0x8FFFFFFFu, 0xFFFFFFF0u); }
qotNetInt64 CCustomizerGameModule::FriendPlayerId() { return MakeId(0x8FFFFFFFu, 0xFFFFFFF2u); }

bool CCustomizerGameModule::GetAvatarHash(const CPlayerProfile* profile, qot::THashValue<4>& out) {
  if (!profile) return false;
  // In the order the screenshot batch names its pictures: head, body, legs, weapon, armor.
  const s32 items[5] = {profile->GetEquippedItem(SLOT_TYPE_HEAD, 0, false), profile->GetEquippedItem(SLOT_TYPE_BODY, 0, false),
                        profile->GetEquippedItem(SLOT_TYPE_LEGS, 0, false),
                        profile->GetEquippedItem(SLOT_TYPE_WEAPON, 0, false),
                        profile->GetEquippedItem(SLOT_TYPE_ARMOR, 0, false)};
  TScreenshotData::HashOfDressing(profile->GetBodyType(), items, out);
  return true;
}

const char* const* CCustomizerGameModule::GetTriggerNames() { return kTriggers; }

CCustomizerGameModule::CCustomizerGameModule() : mCarpet(cfg::CreateObject<Carpet>(0)) {}

CCustomizerGameModule::~CCustomizerGameModule() {
  if (mStarted || mTriggers) End();
  cfg::DestroyObject(0, mCarpet);
  mCarpet = nullptr;
}

void CCustomizerGameModule::RegisterTriggers() {
  CGameStates* states = GetGameStatesService();
  if (!states) return;
  using TCallback = gut::TTriggerCallback;
  using TTable = TCallback::TWithTable;
  using TPlain = TCallback::TPlain;
  using C = CCustomizerGameModule;
  states->RegisterTrigger(NS(kTriggers[0]), TCallback(TPlain(this, &C::Startup)));
  states->RegisterTrigger(NS(kTriggers[1]), TCallback(TPlain(this, &C::ShowCharacter)));
  states->RegisterTrigger(NS(kTriggers[2]), TCallback(TPlain(this, &C::HideCharacter)));
  states->RegisterTrigger(NS(kTriggers[3]), TCallback(TPlain(this, &C::RebuildCharacter)));
  states->RegisterTrigger(NS(kTriggers[4]), TCallback(TPlain(this, &C::CharacterReadyToPlay)));
  states->RegisterTrigger(NS(kTriggers[5]), TCallback(TPlain(this, &C::NewPlayerProfile)));
  states->RegisterTrigger(NS(kTriggers[6]), TCallback(TTable(this, &C::SetAnimationMode)));
  states->RegisterTrigger(NS(kTriggers[7]), TCallback(TPlain(this, &C::PrepareNextScreenshot)));
  states->RegisterTrigger(NS(kTriggers[8]), TCallback(TTable(this, &C::SetCustomizerMode)));
  states->RegisterTrigger(NS(kTriggers[9]), TCallback(TPlain(this, &C::TakeScreenshot)));
  states->RegisterTrigger(NS(kTriggers[10]), TCallback(TTable(this, &C::StartLog)));
  states->RegisterTrigger(NS(kTriggers[11]), TCallback(TPlain(this, &C::EndLog)));
  states->RegisterTrigger(NS(kTriggers[12]), TCallback(TPlain(this, &C::ResetScreenshots)));
  states->RegisterTrigger(NS(kTriggers[13]), TCallback(TTable(this, &C::RaiseLevelTrigger)));
  states->RegisterTrigger(NS(kTriggers[14]), TCallback(TTable(this, &C::LaunchActionEvent)));
  mTriggers = true;
}

void CCustomizerGameModule::UnregisterTriggers() {
  if (!mTriggers) return;
  mTriggers = false;
  if (CGameStates* states = GetGameStatesService())
    for (const char* trigger : kTriggers) states->UnregisterTrigger(NS(trigger));
}

int CCustomizerGameModule::Init() {
  RegisterTriggers();
  Startup();
  return 1;
}

void CCustomizerGameModule::RemoveApplicationCallbacks() {
  if (CChannel* application = ApplicationChannel()) {
    application->RemoveCallback(this, &CCustomizerGameModule::OnMsgPlayerProfileSet);
    application->RemoveCallback(this, &CCustomizerGameModule::OnMsgEquipResponse);
    application->RemoveCallback(this, &CCustomizerGameModule::OnMsgBuyResponse);
  }
}

void CCustomizerGameModule::Startup() {
  if (!mCarpet) return;
  Carpet& c = *mCarpet;
  if (mStarted) {
    cfg::DestroyObject(0, c.mInput);
    c.mInput = nullptr;
    cfg::DestroyObject(0, c.mLevel);
    c.mLevel = nullptr;
    RemoveApplicationCallbacks();
  }
  CLocationsRegistry* locations = CLocationsRegistry::Get();
  if (locations && locations->GetLocationCount() == 0) locations->Load();
  const CLocationDesc* location =
      locations ? locations->FindLocation(IsDressingRoomMode(mMode) ? "Dressing Room" : "Screenshot Room") : nullptr;
  const CLevelDesc* desc = location ? location->GetLevelDesc() : nullptr;
  if (desc) {
    c.mLevel = cfg::CreateObject<CLevel>(0);
    if (c.mLevel && !c.mLevel->Init(LocalPlayerId(), desc, nullptr)) {
      cfg::DestroyObject(0, c.mLevel);
      c.mLevel = nullptr;
    }
  }
  if (c.mLevel) {
    CChannel* level = c.mLevel->GetLevelChannel();
    level->RegisterCallback<TMsgLevelStatusChanged>(this, &CCustomizerGameModule::OnMsgLevelStatusChanged);
    level->RegisterCallback<TMsgEntityCreated>(this, &CCustomizerGameModule::OnMsgEntityCreated);
    c.mInput = cfg::CreateObject<CPlayerInput>(0, {}, level);
    if (c.mInput) {
      c.mInput->GetControlsChannel()->SendMessage(TMsgNotifyPlayerInactivity{0});
      if (CEngine* engine = Engine()) {
        c.mSavedTimeScale = engine->GetSpeedFactor();
        engine->SetSpeedFactor(1.0f);
      }
    }
  }
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgPlayerProfileSet>(this, &CCustomizerGameModule::OnMsgPlayerProfileSet);
    application->RegisterCallback<TMsgEquipResponse>(this, &CCustomizerGameModule::OnMsgEquipResponse);
    application->RegisterCallback<TMsgBuyResponse>(this, &CCustomizerGameModule::OnMsgBuyResponse);
    application->SendMessage(TMsgLevelStatusChanged{kCustomizerLevelCreated, qotNetInt64(), c.mLevel});
  }
  mStarted = true;
}

void CCustomizerGameModule::End() {
  Carpet* c = mCarpet;
  if (CChannel* application = ApplicationChannel()) {
    application->SendMessage(TMsgLevelStatusChanged{kCustomizerLevelGoingAway, qotNetInt64(), c ? c->mLevel : nullptr});
    application->RemoveAllCallbacks(this);
  }
  if (c) {
    if (CEngine* engine = Engine()) {
      engine->RemoveRenderCallback(dtl::make_delegate(c, &Carpet::OnRender));
      engine->GetScene().RemovePostUpdateCallback(dtl::make_delegate(c, &Carpet::OnPostUpdate));
      engine->SetSpeedFactor(c->mSavedTimeScale);
    }
    cfg::DestroyObject(0, c->mInput);
    c->mInput = nullptr;
    if (c->mLevel) {
      cfg::DestroyObject(0, c->mLevel);
      c->mLevel = nullptr;
      c->mVisible = false;
      c->mCharacterId = -1;
      c->mCharacterChannel = nullptr;
    }
  }
  UnregisterTriggers();
  mStarted = false;
}

void CCustomizerGameModule::Update(u32 ms) {
  (void)ms;
  if (!mCarpet) return;
  Carpet& c = *mCarpet;
  ++c.mFrame;
  if (c.mInput) c.mInput->Update();
  if (c.mLevel) c.mLevel->GetLevelChannel()->SendMessage(TMsgOnTick{c.mFrame, c.mFrame * 1000u / kTicksPerSecond});
}

int CCustomizerGameModule::OnKey(const qot::input::TInputEvent& event) {
  CPlayerInput* input = mCarpet ? mCarpet->mInput : nullptr;
  if (!input || event.mKind != qot::input::EInputEventKind_Button) return 0;
  return input->OnKeyEvent(static_cast<const qot::input::TInputEventButton&>(event));
}

int CCustomizerGameModule::OnTouchAfterGui(const qot::input::TInputEvent& event, bool consumed) {
  CPlayerInput* input = mCarpet ? mCarpet->mInput : nullptr;
  if (!input || event.mKind != qot::input::EInputEventKind_Touch) return 0;
  const auto& touch = static_cast<const qot::input::TInputEventTouch&>(event);
  if (touch.mPhase == qot::input::ETouchPhase_Began)
    if (CChannel* controlled = input->GetControlledChannel()) SendActionEvent(controlled, kEventSleepWakeUp);
  // A touch the GUI took still ends here, or the input would think the finger never lifted.
  if (!consumed || touch.mPhase == qot::input::ETouchPhase_Ended) return input->OnTouchEvent(touch);
  return 0;
}

void CCustomizerGameModule::SendActionEvent(CChannel* channel, s32 event) const {
  if (channel) channel->SendMessage(TMsgActionEvent{event, CPositionDesc(), false, -1});
}

// ---- the level's reports ----

void CCustomizerGameModule::OnMsgLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (!mCarpet) return;
  Carpet& c = *mCarpet;
  if (msg->mLevel) {
    CChannel* channel = msg->mLevel->GetLevelChannel();
    if (msg->mStatus == kLevelUnloading) channel->RemoveCallback(&c.mAssetsCache, &TPlayerAssetsCache::OnMsgEntityCreated);
    if (msg->mStatus == kLevelInitialised)
      channel->RegisterCallback<TMsgEntityCreated>(&c.mAssetsCache, &TPlayerAssetsCache::OnMsgEntityCreated);
  }
  if (msg->mStatus == kLevelReady) {
    if (CEngine* engine = Engine()) {
      engine->AddRenderCallback(dtl::make_delegate(&c, &Carpet::OnRender));
      engine->GetScene().AddPostUpdateCallback(dtl::make_delegate(&c, &Carpet::OnPostUpdate));
    }
    if (c.mLevel) c.mLevel->GetLevelChannel()->DelayMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr}, 0);
    c.mLevelReady = true;
    if (CChannel* application = ApplicationChannel()) application->SendMessage(TMsgRaiseAction{NS("LEVEL_LOAD_COMPLETED")});
    RebuildCharacter();
  } else if (msg->mStatus == kLevelLoadFinished) {
    if (c.mLevel) c.mLevel->GetLevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  }
}

void CCustomizerGameModule::OnMsgEntityCreated(const TMsgEntityCreated* msg) {
  if (!mCarpet || !msg->mEntity) return;
  Carpet& c = *mCarpet;
  if (s32(msg->mEntity->mId) != c.mCharacterId) return;
  c.mCharacterChannel = &msg->mEntity->mChannel;
  c.mCharacterChannel->RegisterCallback<TMsgActionEvent>(this, &CCustomizerGameModule::OnMsgActionEvent);
  c.mCharacterChannel->SendMessage(TMsgSetVisible{c.mVisible});
}

void CCustomizerGameModule::OnMsgActionEvent(const TMsgActionEvent* msg) {
  if (msg->mEvent != kEventInitialEquipCompleted || !mCarpet) return;
  QueueAction("PLAYER_CREATED");
  if (CChannel* character = mCarpet->mCharacterChannel) {
    character->SendMessage(TMsgSetAnimMode{"dressing_room", false, false});
    character->SendMessage(TMsgSetAnimMode{"dressing_room", true, false});
  }
}

// ---- the triggers ----

void CCustomizerGameModule::RebuildCharacter() {
  if (!mCarpet) return;
  Carpet& c = *mCarpet;
  if (!c.mLevelReady || !c.mLevel) return;
  CChannel* level = c.mLevel->GetLevelChannel();
  if (c.mCharacterId != -1) level->SendMessage(TMsgDestroyEntity{c.mCharacterId, 0});
  c.mCharacterId = -1;
  c.mCharacterChannel = nullptr;

  c.mTags.Clear();
  if (IsDressingRoomMode(mMode)) c.mTags.Add(NS("dressing_room"));
  else if (mMode == kModeScreenshot) c.mTags.Add(NS("screenshot"));
  else if (mMode == kModeScreenshotSmall) c.mTags.Add(NS("screenshot_small"));

  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  sal::StrCopy(create.mDescName, s32(sizeof create.mDescName), IsDressingRoomMode(mMode) ? "DressingRoomPlayer" : "ScreenshotPlayer");
  sal::StrCopy(create.mEntityName, s32(sizeof create.mEntityName), "player");
  create.mEntityId = kCharacterEntityId;
  create.mPlacement.mDirection = GVec3<float>(0.0f, 1.0f, 0.0f);
  create.mOwnerNetId = IsScreenshotMode(mMode) ? TScreenshotData::ScreenshotPlayerId()
                       : mMode == kModeFriend  ? FriendPlayerId()
                                               : LocalPlayerId();
  create.mTags = &c.mTags;
  c.mCharacterId = kCharacterEntityId;
  level->SendMessage(create);
  // The entity was made while the request was delivered.
  if (c.mCharacterChannel) c.mCharacterChannel->SendMessage(TMsgSetAnimMode{"dressing_room", true, false});
}

void CCustomizerGameModule::ShowCharacter() {
  if (!mCarpet) return;
  if (mCarpet->mCharacterId == -1) RebuildCharacter();
  Carpet& c = *mCarpet;
  if (c.mVisible) return;
  c.mVisible = true;
  if (c.mCharacterChannel) c.mCharacterChannel->SendMessage(TMsgSetVisible{true});
  if (c.mInput) c.mInput->GetControlsChannel()->SendMessage(TMsgHUDSetLayout{NS("character_visible"), 1});
}

void CCustomizerGameModule::HideCharacter() {
  if (!mCarpet || !mCarpet->mVisible) return;
  Carpet& c = *mCarpet;
  c.mVisible = false;
  if (c.mCharacterChannel) c.mCharacterChannel->SendMessage(TMsgSetVisible{false});
  if (c.mInput) c.mInput->GetControlsChannel()->SendMessage(TMsgHUDSetLayout{NS("character_hidden"), 1});
}

void CCustomizerGameModule::CharacterReadyToPlay() {
  if (mCarpet) SendActionEvent(mCarpet->mCharacterChannel, kEventPlayerReady);
}

void CCustomizerGameModule::NewPlayerProfile() {
  if (mCarpet) SendActionEvent(mCarpet->mCharacterChannel, kEventCharacterIntro);
}

void CCustomizerGameModule::SetAnimationMode(const CPropTable& arguments) {
  CChannel* character = mCarpet ? mCarpet->mCharacterChannel : nullptr;
  const NS mode = GetPropHashString(NS("mode"), arguments, NS());
  if (!character || mode.IsEmpty()) return;
  const NS set = GetPropHashString(NS("set"), arguments, NS());
  if (set == NS("true")) character->SendMessage(TMsgSetAnimMode{mode.c_str(), true, false});
  else if (set == NS("false")) character->SendMessage(TMsgSetAnimMode{mode.c_str(), false, false});
}

void CCustomizerGameModule::SetCustomizerMode(const CPropTable& arguments) {
  const NS mode = GetPropHashString(NS("mode"), arguments, NS());
  if (mode == NS("normal")) mMode = kModeNormal;
  else if (mode == NS("screenshot")) mMode = kModeScreenshot;
  else if (mode == NS("screenshot_small")) mMode = kModeScreenshotSmall;
  else if (mode == NS("friend")) mMode = kModeFriend;
  else mMode = kModeOther;
  if (IsScreenshotMode(mMode) && mCarpet && !mCarpet->mScreenshotData) {
    mCarpet->mScreenshotData = cfg::CreateObject<TScreenshotData>(0);
    if (mCarpet->mScreenshotData) mCarpet->mScreenshotData->PrepareNextScreenshot();
  }
}

void CCustomizerGameModule::PrepareNextScreenshot() {
  TScreenshotData* data = mCarpet ? mCarpet->mScreenshotData : nullptr;
  if (data && data->PrepareNextScreenshot() == 1) RebuildCharacter();
  else QueueAction("SCREENSHOTS_FINISHED");
}

void CCustomizerGameModule::GetScreenshotFolder(char (&out)[kFolderSize]) const {
  out[0] = 0;
  const char* kind = mMode == kModeScreenshot ? "Large" : mMode == kModeScreenshotSmall ? "Thumbnail" : "";
  const CGameParams* params = CGameParams::Get();
  const char* path = params && params->GetScreenshotParams().mPath ? params->GetScreenshotParams().mPath : "../Screenshots";
  // A relative path is taken below the writable data folder, as the game's other files are.
  const char* base = path[0] == '/' ? "" : sal::GetSavePath();
  char joined[kFolderSize];
  sal::SPrintf(joined, s32(sizeof joined), "%s%s", base ? base : "", path);
  sal::SPrintf(out, s32(sizeof out), "%s/%s", joined, kind);
}

void CCustomizerGameModule::TakeScreenshot() {
  if (!IsScreenshotMode(mMode)) return;
  char folder[kFolderSize];
  GetScreenshotFolder(folder);
  if (TScreenshotData* data = mCarpet ? mCarpet->mScreenshotData : nullptr) data->TakeScreenshot(folder);
  RaiseNow("SCREENSHOT_TAKEN");
}

void CCustomizerGameModule::StartLog(const CPropTable& arguments) {
  TScreenshotData* data = mCarpet ? mCarpet->mScreenshotData : nullptr;
  if (!data) return;
  char folder[kFolderSize];
  GetScreenshotFolder(folder);
  data->StartLog(GetPropString(NS("file"), arguments, "ScreenshotsLog"), folder);
}

void CCustomizerGameModule::EndLog() {
  if (TScreenshotData* data = mCarpet ? mCarpet->mScreenshotData : nullptr) data->EndLog();
}

void CCustomizerGameModule::ResetScreenshots() {
  if (TScreenshotData* data = mCarpet ? mCarpet->mScreenshotData : nullptr) data->Reset();
}

void CCustomizerGameModule::RaiseLevelTrigger(const CPropTable& arguments) {
  const NS name = GetPropHashString(NS("name"), arguments, NS());
  if (!name.IsEmpty() && mCarpet && mCarpet->mLevel) mCarpet->mLevel->GetLevelChannel()->SendMessage(TMsgRaiseLevelTrigger{name});
}

void CCustomizerGameModule::LaunchActionEvent(const CPropTable& arguments) {
  const char* name = GetPropString(NS("event"), arguments, nullptr);
  const s32 event = name ? GetActionEventFromName(name) : -1;
  CLevel* level = mCarpet ? mCarpet->mLevel : nullptr;
  if (event < 0 || !level) return;
  if (CEntity* player = level->GetPlayerEntity()) SendActionEvent(&player->mChannel, event);
}

// ---- "Application" ----

void CCustomizerGameModule::OnMsgPlayerProfileSet(const TMsgPlayerProfileSet* msg) {
  if (msg->mActive) RebuildCharacter();
}

void CCustomizerGameModule::OnMsgEquipResponse(const TMsgEquipResponse* msg) {
  if (msg->mResult != TMsgEquipResponse::kEquipped && msg->mResult != TMsgEquipResponse::kPreviewShown &&
      msg->mResult != TMsgEquipResponse::kPreviewCleared)
    return;
  RebuildCharacter();
  CChannel* character = mCarpet ? mCarpet->mCharacterChannel : nullptr;
  switch (msg->mSlot) {
    case SLOT_TYPE_WEAPON: SendActionEvent(character, kEventCheckWeapon); break;
    case SLOT_TYPE_HEAD: SendActionEvent(character, kEventCheckHead); break;
    case SLOT_TYPE_BODY: SendActionEvent(character, kEventCheckBody); break;
    case SLOT_TYPE_LEGS: SendActionEvent(character, kEventCheckLegs); break;
    default: break;
  }
}

void CCustomizerGameModule::OnMsgBuyResponse(const TMsgBuyResponse* msg) {
  CChannel* character = mCarpet ? mCarpet->mCharacterChannel : nullptr;
  if (!character || msg->mResult != 0) return;
  const CShopInventory* shop = CShopInventory::Get();
  const CShopDesc* item = shop ? shop->FindItemById(u32(msg->mItemId)) : nullptr;
  if (!item) return;
  const bool paid = item->GetPrice() != 0 || item->GetCoin() == COIN_TYPE_REAL_MONEY;
  if (paid && (item->GetSlot() == SLOT_TYPE_GADGET || item->GetSlot() == SLOT_TYPE_ELITE))
    SendActionEvent(character, kEventItemBought);
}

}  // namespace qoz::game
