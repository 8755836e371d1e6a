#include "Level/CLevel.h"

#include "Actions/CActionManager.h"
#include "App/AppMessages.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/CLevelDesc.h"
#include "Data/CTarvockFileRegistry.h"
#include "Entities/CEntity.h"
#include "Entities/EntityMessages.h"
#include "Game/CChannelRegistry.h"
#include "Level/CEntityMgr.h"
#include "Level/CMatchController.h"
#include "Level/LevelComponents.h"
#include "Nav/CRcNavMesh.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/GuiHandles.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::game {

namespace {

constexpr u32 kLevelEntitiesFile = 8;
constexpr u32 kInitialisedDelay = 2;

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

template <class T>
void Destroy(T* object) {
  cfg::DestroyObject(0, object);
}

// The device profile names the HUD variant; the resource's "default" serves every other device.
qot::HashStringNS HudVariant() {
  const CDeviceProfiles* profiles = CDeviceProfiles::Get();
  const qot::HashStringNS variant = profiles ? profiles->GetHud() : qot::HashStringNS();
  return variant.IsEmpty() ? qot::HashStringNS("default") : variant;
}

CChannel* FindNamedChannel(const char* name) {
  CChannelRegistry* registry = CChannelRegistry::Get();
  return registry ? registry->FindChannel(name) : nullptr;
}

}  // namespace

CLevel::CLevel() : mLevelChannel("Level"), mEntitiesChannel("Entities"), mLocalNetId(0LL), mStats("LEVEL_STATS") {}

// Components go first, while the channels they talk on still stand.
CLevel::~CLevel() {
  Unload();
  DestroyComponents();
}

bool CLevel::Init(const qotNetInt64& localNetId, const CLevelDesc* description, const TMatchConfig* settings) {
  if (mLoaded) return false;
  bool result = false;
  if (description) {
    mLocalNetId = localNetId;
    mDesc = description;
    result = InitComponents(settings);
  }
  if (CChannel* application = FindNamedChannel("Application")) {
    application->RemoveCallback(this, &CLevel::OnEndMatch);
    application->RegisterCallback<TMsgEndMatch>(this, &CLevel::OnEndMatch);
  }
  mLoaded = result;
  return result;
}

bool CLevel::InitComponents(const TMatchConfig* settings) {
  const CLevelDesc& desc = *mDesc;
  const resFileId scene = desc.GetFileId(CLevelDesc::kFileScene);
  if (scene.IsEmpty()) return false;
  AddComponent(Create<CLevelCarpet>(scene, desc.GetFileId(CLevelDesc::kFilePhysics),
                                    desc.GetFileId(CLevelDesc::kFileCameraPhysics), this));

  if (desc.HasFlag(CLevelDesc::kFlagFxManager)) {
    if (CFXManager* fx = Create<CFXManager>(this)) {
      AddComponent(fx);
      for (u32 i = 0; i < desc.GetEffectsFileCount(); ++i) {
        const resFileId file = desc.GetEffectsFileId(i);
        // The level goes on without the file's effects, but says which file it lost.
        if (!file.IsEmpty() && !fx->Load(file))
          QOZ_ASSERT_MSG(false, "effects file %s: could not be read", file.GetFullPath());
      }
      fx->PrepareTraces();
    }
  }

  if (desc.HasFlag(CLevelDesc::kFlagMatchController)) {
    if (CMatchController* match = Create<CMatchController>()) {
      if (match->Init(this)) AddComponent(match);
      else Destroy(match);
    }
  }

  CRcNavMesh* navMesh = nullptr;
  if (desc.HasFlag(CLevelDesc::kFlagNavMesh)) {
    const resFileId links = desc.GetFileId(CLevelDesc::kFileNavMeshLinks);
    if (links.IsEmpty()) return false;
    navMesh = Create<CRcNavMesh>();
    if (!navMesh) return false;
    if (!navMesh->Load(desc.GetFileId(CLevelDesc::kFileNavMesh), links, desc.GetData().mAdjustEntryPortals)) {
      Destroy(navMesh);
      return false;
    }
    AddComponent(navMesh);
  }

  if (CBotManager* bots = Create<CBotManager>()) {
    if (bots->Init(&mLevelChannel, settings && settings->mBotCount > 0 ? u32(settings->mBotCount) : 0, navMesh) == 1) AddComponent(bots);
    else Destroy(bots);
  }

  AddComponent(Create<CEntityMgr>(this));

  // The entry names this level's file or none: a level without one (or with a name the table
  // refuses) must not read the placed objects of the level before it.
  if (CTarvockFileRegistry* files = CTarvockFileRegistry::Get()) {
    const resFileId entities = desc.GetFileId(CLevelDesc::kFileEntities);
    if (entities.IsEmpty() || !files->SetFileName(kLevelEntitiesFile, entities.GetNameId().c_str()))
      files->SetFileName(kLevelEntitiesFile, nullptr);
  }

  mLevelChannel.RegisterCallback<TMsgLevelStatusChanged>(this, &CLevel::OnLevelStatusChanged);
  mLevelChannel.RegisterCallback<TMsgQueryEntityChannel>(this, &CLevel::OnQueryEntityChannel);
  mLevelChannel.RegisterCallback<TMsgFillLevelCacheData>(this, &CLevel::OnFillLevelCacheData);
  mLevelChannel.RegisterCallback<TMsgRestoreLevelCacheData>(this, &CLevel::OnRestoreLevelCacheData);
  mStats.RegisterCallbacks(&mLevelChannel);

  if (desc.HasFlag(CLevelDesc::kFlagHud)) AddComponent(Create<CHUD>(&mLevelChannel));

  PostStatus(kLevelInitialised, qotNetInt64(), this, kInitialisedDelay);
  return true;
}

void CLevel::Unload() {
  if (!mLoaded) return;
  mLevelChannel.SendMessage(TMsgLevelStatusChanged{kLevelUnloading, qotNetInt64(), this});
  if (CRcNavMesh* navMesh = GetComponent<CRcNavMesh>()) navMesh->Unload();
  DestroyComponents();
  mLevelChannel.SendMessage(TMsgLevelStatusChanged{kLevelUnloaded, qotNetInt64(), nullptr});
  if (mTicking) {
    mLevelChannel.RemoveCallback(this, &CLevel::OnTick);
    mLevelChannel.RemoveCallback(this, &CLevel::OnRender);
    mLevelChannel.RemoveCallback(this, &CLevel::OnPostUpdate);
    mTicking = false;
  }
  mLoaded = false;
}

void CLevel::AttachActionManager(CEntity* entity, const CActionsDesc* actions) {
  if (!entity) return;
  CActionManager* manager = Create<CActionManager>();
  if (!manager) return;
  if (manager->Init(actions, entity)) entity->AddComponent(manager);
  else Destroy(manager);
}

IEntityNavigation* CLevel::GetNavigation() {
  CRcNavMesh* mesh = GetComponent<CRcNavMesh>();
  if (!mesh) return nullptr;
  mNavigation.Bind(mesh);
  return &mNavigation;
}

CEntityMgr* CLevel::GetEntityMgr() const { return GetComponent<CEntityMgr>(); }

CEntity* CLevel::GetPlayerEntity() const {
  const CEntityMgr* manager = GetEntityMgr();
  if (!manager) return nullptr;
  dtl::vector<const CEntity*> players;
  manager->GetEntitiesOfType(ENTITY_TYPE_PLAYER, &players);
  return players.empty() ? nullptr : const_cast<CEntity*>(players[0]);
}

void CLevel::PostStatus(s32 status, const qotNetInt64& netId, CLevel* level, u32 delay) {
  mLevelChannel.DelayMessage(TMsgLevelStatusChanged{status, netId, level}, delay);
}

// While loading, the scene stands still and hidden and the task queues get a larger share of the
// frame; play gives both back.
void CLevel::SetLoadingPresentation(bool loading) {
  if (CGameApp* app = CGameApp::GetInstance())
    if (CEngine* engine = app->GetEngine()) engine->FreezeScene(loading);
  const gfxGui gui = gfx::CAPI::GetGui();
  if (!gui.IsEmpty()) {
    const gfxGuiLayer layer = gui.FindLayer(qot::HashStringNS("SceneDraw"));
    for (u32 i = 0; i < layer.GetObjectCount(); ++i) layer.GetObject(i).SetVisible(loading ? 0 : 1);
  }
  qot::CQueueManager::SetTimeBudget(loading ? kLoadingTimeBudget : kPlayTimeBudget);
}

void CLevel::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  switch (msg->mStatus) {
    case kLevelInitialised:
      SetLoadingPresentation(true);
      PostStatus(kLevelStartLoading, qotNetInt64(), this, 0);
      break;
    case kLevelSceneLoaded:
      if (CEntityMgr* manager = GetEntityMgr()) manager->CreateLevelEntities();
      if (CHUD* hud = GetComponent<CHUD>()) hud->Load(HudVariant(), mDesc->GetHudFileId());
      PostStatus(kLevelLoadFinished, qotNetInt64(), nullptr, 0);
      break;
    case kLevelNoLoadingErrors:
      PostStatus(kLevelReady, mLocalNetId, nullptr, 0);
      break;
    case kLevelReadyToPlay: {
      if (mTicking) break;
      mTicking = true;
      mLevelChannel.RegisterCallback<TMsgOnTick>(this, &CLevel::OnTick);
      mLevelChannel.RegisterCallback<TMsgOnRender>(this, &CLevel::OnRender);
      mLevelChannel.RegisterCallback<TMsgOnPostUpdate>(this, &CLevel::OnPostUpdate);
      // A level without a player (a match of spectators and bots) links the camera to no entity.
      const CEntity* player = GetPlayerEntity();
      mLevelChannel.SendMessage(TMsgLinkCameraToEntity{player ? player->mId : -1});
      SetLoadingPresentation(false);
      mLevelChannel.SendMessage(TMsgFadeScreen{0, 1.0f, true, GColor<float>(0.0f, 0.0f, 0.0f, 0.0f)});
      break;
    }
    default:
      break;
  }
}

void CLevel::OnQueryEntityChannel(const TMsgQueryEntityChannel* msg) { mEntitiesChannel.SendMessage(*msg); }

void CLevel::OnFillLevelCacheData(const TMsgFillLevelCacheData* msg) {
  if (!msg->mCache) return;
  TLevelCache* cache = msg->mCache->GetComponent<TLevelCache>();
  if (!cache) {
    cache = Create<TLevelCache>();
    if (!cache || !msg->mCache->AddComponent(cache)) return;
  }
  cache->mStats.Clear();
  cache->mStats.CopyStats(mStats);
}

void CLevel::OnRestoreLevelCacheData(const TMsgRestoreLevelCacheData* msg) {
  const TLevelCache* cache = msg->mCache ? msg->mCache->GetComponent<TLevelCache>() : nullptr;
  if (!cache) return;
  mStats.Clear();
  mStats.CopyStats(cache->mStats);
}

void CLevel::OnEndMatch(const TMsgEndMatch*) {
  if (!GetComponent<CHUD>()) return;
  if (CChannel* controls = FindNamedChannel("Controls")) controls->SendMessage(TMsgCancelHUDControls{-1});
  RemoveComponent<CHUD>();
}

void CLevel::OnTick(const TMsgOnTick* msg) {
  mCurrentTick = msg->mTick;
  const u32 tick = msg->mTick, time = msg->mTimeMs;
  mEntitiesChannel.SendMessage(TMsgUpdateController{tick, time});
  mEntitiesChannel.SendMessage(TMsgUpdateActions{tick, time});
  mEntitiesChannel.SendMessage(TMsgUpdateAwards{tick, time});
  mEntitiesChannel.SendMessage(TMsgUpdateMotor{});
  mEntitiesChannel.SendMessage(TMsgUpdateAnimator{tick, time});
  mLevelChannel.SendMessage(TMsgUpdateMatchController{tick, time});
  mLevelChannel.SendMessage(TMsgEndOfTickEvents{tick, time});
}

void CLevel::OnRender(const TMsgOnRender* msg) {
  mEntitiesChannel.SendMessage(TMsgRenderEntities{msg->mValue});
  mLevelChannel.SendMessage(TMsgRenderHUD{msg->mValue});
  mLevelChannel.SendMessage(TMsgRenderLevelCarpet{msg->mValue});
}

void CLevel::OnPostUpdate(const TMsgOnPostUpdate* msg) {
  mLevelChannel.SendMessage(TMsgOnPostUpdateHUD{msg->mElapsed});
  mEntitiesChannel.SendMessage(*msg);
}

}  // namespace qoz::game
