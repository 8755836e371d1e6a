#include "FrontEnd/CMainMenuGameModule.h"

#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "FrontEnd/FrontEndSupport.h"
#include "FrontEnd/MainMenuMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/HudMessages.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kHomeMenuProvider("HomeMenuProvider");
const qot::HashStringConst kOptionsMenuProvider("OptionsMenuProvider");
const qot::HashStringConst kExtrasMenuProvider("ExtrasMenuProvider");
const qot::HashStringConst kLeaderboardsMenuProvider("LeaderboardsMenuProvider");
const qot::HashStringConst kAchievementsMenuProvider("AchievementsMenuProvider");
const qot::HashStringConst kFreeGoldMenuProvider("FreeGoldMenuProvider");
const qot::HashStringConst kAddFriendsProvider("AddFriendsProvider");
const qot::HashStringConst kSelected("selected");
const qot::HashStringConst kNotSelected("not_selected");
const qot::HashStringConst kControlMethod("control_method");
const qot::HashStringConst kControl("control");
const qot::HashStringConst kSubMenu("SubMenu");
const qot::HashStringConst kInvalid("Invalid");
const qot::HashStringConst kWeapons("Weapons");
const qot::HashStringConst kCarouselChanged("CARROUSEL_OPTION_CHANGED");
const qot::HashStringConst kCheckCurrentOption("TARVOCK_CheckCurrentOption");
const qot::HashStringConst kSetControlMethod("TARVOCK_SetControlMethod");
const qot::HashStringConst kShopSliderUpdate("TARVOCK_ShopSlider_Update");
const qot::HashStringConst kUnclick("UnclickMainenuButtons");
const qot::HashStringConst kOptionsMenu("OptionsMenu");
const qot::HashStringConst kHomeMenu("HomeMenu");
const qot::HashStringConst kLeaderboardsMenu("LeaderboardsMenu");
const qot::HashStringConst kFreeGoldMenu("FreeGoldMenu");

const char* const kShopCategoriesFile = "data/qzb/shop_categories.bin";
const char* const kHomeMenuFile = "data/qzb/HomeMenuProvider.bin";

CChannel* FindChannel(const char* name) {
  CChannelRegistry* registry = CChannelRegistry::Get();
  return registry ? registry->FindChannel(name) : nullptr;
}

CSettings* Settings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

}  // namespace

// ---- the control methods ----

void TControlOptionsProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  query->mKey = description.Item(1u).AsId(qot::HashStringNS());
  query->mKind = description.Item(2u).AsInt(0);
}

float TControlOptionsProvider::GetFloat(const gui::CGameDataQuery& query) {
  const CSettings* settings = Settings();
  const u32 method = settings ? ClampFloatToUInt(settings->GetFloat(kControlMethod.Get())) : 0u;
  if (query.mKey == kSelected.Get()) return method == u32(query.mKind) ? 1.0f : 0.0f;
  if (query.mKey == kNotSelected.Get()) return method != u32(query.mKind) ? 1.0f : 0.0f;
  return 0.0f;
}

// ---- the record ----

CMainMenuGameModule::TData::TData(CMainMenuGameModule* module, const char* platform)
    : mShopCategories(module, resFileId(kShopCategoriesFile)), mCurrentCategory(kInvalid.Get()) {
  mShopCategories.Reload();
  resLock home;
  OpenResLock(home, resFileId(kHomeMenuFile));
  const bool developer = CGameParams::Get() && CGameParams::Get()->IsDeveloperMode();
  mHomeMenu = cfg::CreateObject<THomeMenuProvider>(0, cfg::TMemoryMonitorInfo(), kHomeMenuProvider.Get(), home,
                                                   platform, developer);
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(kUnclick.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(
                                                this, &TData::OnUnclickMainMenuButtons)));
    mTrigger = true;
  }
}

CMainMenuGameModule::TData::~TData() {
  if (mTrigger)
    if (CGameStates* states = GetGameStatesService()) states->UnregisterTrigger(kUnclick.Get());
  cfg::DestroyObject(0, mHomeMenu);
}

void CMainMenuGameModule::TData::OnUnclickMainMenuButtons(const CPropTable& arguments) {
  const qot::HashStringNS menu = GetPropHashString(kSubMenu.Get(), arguments, qot::HashStringNS());
  if (menu == kOptionsMenu.Get()) {
    mOptions.SetPicked(-1);
    mOptions.MarkChanged();
  } else if (menu == kHomeMenu.Get()) {
    if (mHomeMenu) mHomeMenu->SetPicked(-1);
  } else if (menu == kLeaderboardsMenu.Get()) {
    mLeaderboards.SetPicked(0);
  } else if (menu == kFreeGoldMenu.Get()) {
    mFreeGold.SetPicked(-1);
  }
}

// ---- the module ----

CMainMenuGameModule::CMainMenuGameModule(const char* platform) {
  mData = cfg::CreateObject<TData>(0, cfg::TMemoryMonitorInfo(), this, platform);
  if (!mData) return;
  if (mData->mHomeMenu) gui::IInformationProvider::Register(kHomeMenuProvider.Get(), mData->mHomeMenu);
  gui::IInformationProvider::Register(kOptionsMenuProvider.Get(), &mData->mOptions);
  gui::IInformationProvider::Register(kExtrasMenuProvider.Get(), &mData->mExtras);
  gui::IInformationProvider::Register(kLeaderboardsMenuProvider.Get(), &mData->mLeaderboards);
  gui::IInformationProvider::Register(kAchievementsMenuProvider.Get(), &mData->mAchievements);
  gui::IInformationProvider::Register(kFreeGoldMenuProvider.Get(), &mData->mFreeGold);
  gui::IInformationProvider::Register(kAddFriendsProvider.Get(), &mData->mAddFriends);
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(&mData->mControlOptions);
}

CMainMenuGameModule::~CMainMenuGameModule() {
  if (mActive) End();
  if (!mData) return;
  if (mData->mHomeMenu) gui::IInformationProvider::Unregister(mData->mHomeMenu);
  gui::IInformationProvider::Unregister(&mData->mOptions);
  gui::IInformationProvider::Unregister(&mData->mExtras);
  gui::IInformationProvider::Unregister(&mData->mLeaderboards);
  gui::IInformationProvider::Unregister(&mData->mAchievements);
  gui::IInformationProvider::Unregister(&mData->mFreeGold);
  gui::IInformationProvider::Unregister(&mData->mAddFriends);
  if (gui::CGameDataManager* manager = GetGameDataManager(); manager && manager->IsRegistered(&mData->mControlOptions))
    manager->UnregisterProvider(&mData->mControlOptions);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CMainMenuGameModule::Init() {
  // Everything below leans on the record and the home menu: without them the module does not start.
  if (!mData || !mData->mHomeMenu) return 0;
  TShopCategoriesProvider& carousel = mData->mShopCategories;
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(&carousel);
  CGameStates* states = GetGameStatesService();
  if (states) {
    states->RegisterTrigger(kCheckCurrentOption.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TPlain(
                                                           this, &CMainMenuGameModule::OnCheckCurrentOption)));
    states->RegisterTrigger(kSetControlMethod.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(
                                                         this, &CMainMenuGameModule::OnSetControlMethod)));
  }
  const qot::HashStringNS category =
      mData->mCurrentCategory == kInvalid.Get() ? kWeapons.Get() : mData->mCurrentCategory;
  SetShopCategory(category, true);
  carousel.SetPosition(carousel.IndexToPosition(mData->mCurrentCategory));
  carousel.Stamp();
  if (states)
    states->RegisterTrigger(kShopSliderUpdate.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TPlain(
                                                         this, &CMainMenuGameModule::OnShopSliderUpdate)));
  if (CChannel* application = FindChannel("Application"))
    application->RegisterCallback<TMsgSetMainMenuOption>(this, &CMainMenuGameModule::OnSetMainMenuOption);
  carousel.Reload();
  mActive = true;
  return 1;
}

void CMainMenuGameModule::End() {
  if (!mData) return;
  if (gui::CGameDataManager* manager = GetGameDataManager();
      manager && manager->IsRegistered(&mData->mShopCategories))
    manager->UnregisterProvider(&mData->mShopCategories);
  if (CGameStates* states = GetGameStatesService()) {
    states->UnregisterTrigger(kCheckCurrentOption.Get());
    states->UnregisterTrigger(kSetControlMethod.Get());
    states->UnregisterTrigger(kShopSliderUpdate.Get());
  }
  if (CChannel* application = FindChannel("Application")) application->RemoveAllCallbacks(this);
  mActive = false;
}

void CMainMenuGameModule::Update(u32 ms) {
  if (!mData) return;
  // Game Center logs in (or out) while the home list shows: the leaderboards entry is drawn again.
  const bool ready = frontend::IsGameCenterReady();
  if (ready != mData->mLeaderboardsReady) {
    mData->mLeaderboardsReady = ready;
    RefreshHomeMenu();
  }
  TShopCategoriesProvider& carousel = mData->mShopCategories;
  if (carousel.GetCountdown() < 0) return;
  const s64 left = s64(carousel.GetCountdown()) - s64(ms);
  if (left > 0) {
    carousel.SetCountdown(s32(left));
    return;
  }
  carousel.SetCountdown(-1);
  SetShopCategory(carousel.PositionToIndex(carousel.GetPosition(), carousel.GetCategoryCount()), false);
}

const qot::HashStringNS& CMainMenuGameModule::GetCurrentCategory() const {
  static const qot::HashStringNS kNone;
  return mData ? mData->mCurrentCategory : kNone;
}

void CMainMenuGameModule::SetShopCategory(const qot::HashStringNS& category, bool initial) {
  if (!mData) return;
  if (!initial && category == mData->mCurrentCategory) return;
  mData->mCurrentCategory = category;
  TShopCategoriesProvider& carousel = mData->mShopCategories;
  if (CChannel* application = FindChannel("Application")) {
    const s32 slot = carousel.GetEquipmentSlotFilterFromShopCategory(category);
    const bool hidden = carousel.GetIncludeHiddenItems(category);
    mData->mCategoryTags.Clear();
    carousel.GetTagFromShopCategory(category, &mData->mCategoryTags);
    if (slot != -1) {
      TMsgSetEquipmentSlotFilter msg;
      msg.mSlot = slot;
      msg.mInitial = initial ? 1 : 0;
      msg.mTags = &mData->mCategoryTags;
      msg.mIncludeHidden = hidden ? 1 : 0;
      application->SendMessage(msg);
    }
  }
  carousel.Stamp();
  if (!initial) frontend::RaiseStateAction(kCarouselChanged.Get());
}

void CMainMenuGameModule::ResetLeaderboardsMenu() {
  if (mData) mData->mLeaderboards.SetPicked(0);
}
void CMainMenuGameModule::ResetHomeMenu() {
  if (mData && mData->mHomeMenu) mData->mHomeMenu->SetPicked(-1);
}
void CMainMenuGameModule::ResetFreeGoldMenu() {
  if (mData) mData->mFreeGold.SetPicked(-1);
}
void CMainMenuGameModule::ResetOptionsMenu() {
  if (!mData) return;
  mData->mOptions.SetPicked(-1);
  mData->mOptions.MarkChanged();
}
void CMainMenuGameModule::RefreshHomeMenu() {
  if (mData && mData->mHomeMenu) mData->mHomeMenu->MarkChanged();
}
void CMainMenuGameModule::RefreshFreeGoldMenu() {
  if (mData) mData->mFreeGold.MarkChanged();
}

void CMainMenuGameModule::OnCheckCurrentOption() {
  if (!mData) return;
  char action[64];
  sal::SPrintf(action, s32(sizeof(action)), "OPTION_%s",
               mData->mShopCategories.GetNameFromShopCategory(mData->mCurrentCategory));
  frontend::RaiseStateAction(qot::HashStringNS(action));
}

void CMainMenuGameModule::OnSetControlMethod(const CPropTable& arguments) {
  if (!mData) return;
  const qot::HashStringNS control = GetPropHashString(kControl.Get(), arguments, qot::HashStringNS());
  if (control.IsEmpty()) return;
  s32 method = -1;
  if (control == qot::HashStringNS("A")) method = 0;
  else if (control == qot::HashStringNS("B")) method = 1;
  else if (control == qot::HashStringNS("C")) method = 2;
  if (method < 0) return;
  if (CSettings* settings = Settings()) settings->SetFloat(kControlMethod.Get(), float(method));
  if (CChannel* controls = FindChannel("Controls")) {
    TMsgHUDSetControlMethod msg;
    msg.mMethod = method;
    controls->SendMessage(msg);
  }
  mData->mControlOptions.Stamp();
}

void CMainMenuGameModule::OnShopSliderUpdate() {
  if (mData) mData->mShopCategories.Stamp();
}

void CMainMenuGameModule::OnSetMainMenuOption(const TMsgSetMainMenuOption* msg) {
  if (!mData || !msg) return;
  TShopCategoriesProvider& carousel = mData->mShopCategories;
  SetShopCategory(carousel.GetShopCategoryFromEquipmentSlot(msg->mSlot), false);
  carousel.SetPosition(carousel.IndexToPosition(mData->mCurrentCategory));
  carousel.Stamp();
}

}  // namespace qoz::game
