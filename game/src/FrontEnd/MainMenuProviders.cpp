#include "FrontEnd/MainMenuProviders.h"

#include <cmath>

#include "Data/DataReaders.h"
#include "FrontEnd/FrontEndSupport.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Modules/Engagement/AchievementMessages.h"
#include "Social/CCommunityManagerModule.h"
#include "gut/CGameStates.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "qot/network.h"

namespace qoz::game {

namespace {

using TEntry = TMainMenuListProvider::TEntry;

const qot::HashStringConst kSelected("selected");
const qot::HashStringConst kHighlighted("highlighted");
const qot::HashStringConst kEnabled("enabled");
const qot::HashStringConst kReason("reason");
const qot::HashStringConst kMenuOption("menu_option");
const qot::HashStringConst kMenuIcon("menu_icon");
const qot::HashStringConst kOff("off");
const qot::HashStringConst kOn("on");
const qot::HashStringConst kIsSocial("is_social");
const qot::HashStringConst kSocialLogin("SocialLogin");
const qot::HashStringConst kMenuIconNoInternet("menu_icon_no_internet");
const qot::HashStringConst kBack("back");
const qot::HashStringConst kDest("dest");
const qot::HashStringConst kEnterFreeGold("TARVOCK_EnterFreeGold");
const qot::HashStringConst kBackFromFreeGold("TARVOCK_BackFromFreeGold");
const qot::HashStringConst kCompleted("completed");
const qot::HashStringConst kPercentageCompleted("percentage_completed");

#define QOZ_GUI_TEX "data/gui/uncompressed/"
const char* const kButtonOff = QOZ_GUI_TEX "SP_menu_category_btn-OFF.tex";
const char* const kButtonOn = QOZ_GUI_TEX "SP_menu_category_btn-ON.tex";
const char* const kFriendsButtonOff = QOZ_GUI_TEX "SP_menu_category_FRIENDS_btn-OFF.tex";
const char* const kFriendsButtonOn = QOZ_GUI_TEX "SP_menu_category_FRIENDS_btn-ON.tex";
const char* const kUsageSharing = QOZ_GUI_TEX "SP_option_category_icon-USAGE_SHARING.tex";
const char* const kFacebookIcon = QOZ_GUI_TEX "Friends_add_friends_facebook_icon.tex";

const TEntry kOptions[] = {
    {"CHANGE NAME", QOZ_GUI_TEX "SP_extras_category_icon-CHANGENAME.tex", "ChangeName"},
    {"SOUND", QOZ_GUI_TEX "SP_option_category_icon-SOUND.tex", "SoundMenu"},
    {"CONTROLS", QOZ_GUI_TEX "SP_option_category_icon-CONTROLS.tex", "ControlsMenu"},
    {"LANGUAGE", QOZ_GUI_TEX "SP_option_category_icon-LANGUAGE.tex", "LanguageMenu"},
    {"RESTORE_PURCHASED_ITEM", kUsageSharing, "RestoreIAPs"},
    {"FB_LOG_IN", kFacebookIcon, "SocialLogin"},
};
const TEntry kExtras[] = {
    {"HELP", QOZ_GUI_TEX "SP_extras_category_icon-HELP.tex", "HelpMenu"},
    {"CREDITS", QOZ_GUI_TEX "SP_extras_category_icon-CREDITS.tex", "CreditsMenu"},
    {"TERMS_OF_SERVICE", kUsageSharing, "ShowTermsOfService"},
    {"PRIVACY_POLICY", kUsageSharing, "ShowPrivacyPolicy"},
    {"MENU_SUPPORT_INFO", kUsageSharing, "ShowSupportInfo"},
};
const TEntry kLeaderboards[] = {
    {"SCORE_SINGLE", QOZ_GUI_TEX "leaderboards_score_singleplayer_btn-icon.tex", "SCORE_SINGLE"},
    {"SCORE_MULTI", QOZ_GUI_TEX "leaderboards_score_multiplayer_btn-icon.tex", "SCORE_MULTI"},
    {"Kills", QOZ_GUI_TEX "leaderboards_kills_btn-icon.tex", "KILLS"},
    {"Deaths", QOZ_GUI_TEX "leaderboards_deads_btn-icon.tex", "DEATHS"},
};
const TEntry kFreeGold[] = {
    {"EARN_FREE_GOLD", QOZ_GUI_TEX "SP_free_gold_category_icon-GOLD.tex", "EarnGold"},
    {"SEND_FEEDBACK", QOZ_GUI_TEX "SP_free_gold_category_icon-MONEY.tex", "SendFeedback"},
};
// Facebook's invitation dialog and the tweet composer are windows of the phone's own: this desktop
// draws neither (its web view shows nothing), so those two entries stand disabled with the reason.
const TEntry kAddFriends[] = {
    {"FACEBOOK", kFacebookIcon, "SpamWithFacebook", "NO_FACEBOOK_INVITE_WINDOW"},
    {"TWITTER", QOZ_GUI_TEX "Friends_add_friends_tiwtter_icon.tex", "SpamWithTwitter", "NO_TWEET_WINDOW"},
    {"MAIL", QOZ_GUI_TEX "Friends_add_friends_mail_icon.tex", "SpamWithMail"},
};
const char* const kNoInternetIcon = QOZ_GUI_TEX "SP_menu_category_btn_no_connection.tex";
#undef QOZ_GUI_TEX

template <u32 N>
constexpr u32 CountOf(const TEntry (&)[N]) {
  return N;
}


}  // namespace

// ---- the family ----

TMainMenuListProvider::TMainMenuListProvider(const TEntry* entries, u32 count, const char* selectTrigger,
                                             const char* resetTrigger)
    : mEntries(entries), mCount(count), mSelectTrigger(selectTrigger), mResetTrigger(resetTrigger) {
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(mSelectTrigger, gut::TTriggerCallback(gut::TTriggerCallback::TPlain(
                                                this, &TMainMenuListProvider::OnOptionSelected)));
    states->RegisterTrigger(mResetTrigger, gut::TTriggerCallback(gut::TTriggerCallback::TPlain(
                                               this, &TMainMenuListProvider::OnResetSelection)));
  }
}

TMainMenuListProvider::~TMainMenuListProvider() {
  if (CGameStates* states = GetGameStatesService()) {
    states->UnregisterTrigger(mSelectTrigger);
    states->UnregisterTrigger(mResetTrigger);
  }
}

const TEntry* TMainMenuListProvider::Current() const {
  return mCurrent >= 0 && u32(mCurrent) < mCount ? &mEntries[mCurrent] : nullptr;
}

float TMainMenuListProvider::GetValue(const qot::HashStringNS& field) {
  if (field == kSelected.Get()) return mCurrent == mPicked ? 1.0f : 0.0f;
  if (field == kHighlighted.Get()) return mCurrent == 0 ? 1.0f : 0.0f;
  if (field == kEnabled.Get()) {
    const TEntry* entry = Current();
    return entry && !entry->mReason ? 1.0f : 0.0f;
  }
  return 0.0f;
}

const char* TMainMenuListProvider::GetText(const qot::HashStringNS& field) {
  const TEntry* entry = Current();
  if (field == kMenuOption.Get()) {
    if (!entry) return "";
    // The label starts at its row's left edge: the texts the kills and deaths entries share with the
    // printed board's columns (" Kills") lead with a blank.
    const char* label = frontend::Translate(entry->mLabel);
    while (*label == ' ') ++label;
    return label;
  }
  if (field == kMenuIcon.Get()) return entry ? entry->mIcon : "";
  if (field == kReason.Get()) return entry && entry->mReason ? frontend::Translate(entry->mReason) : "";
  return field.c_str();
}

void TMainMenuListProvider::OnOptionSelected() {
  const bool inside = mHighlighted >= 0 && u32(mHighlighted) < mCount;
  // A disabled entry is not picked: it leads nowhere here.
  if (inside && mEntries[mHighlighted].mReason) return;
  mPicked = mHighlighted;
  frontend::QueueStateAction(qot::HashStringNS(inside ? ActionOf(mEntries[mHighlighted]) : ""));
  MarkChanged();
}

void TMainMenuListProvider::OnResetSelection() {
  mPicked = -1;
  MarkChanged();
}

// ---- Options ----

TOptionsMenuProvider::TOptionsMenuProvider()
    : TMainMenuListProvider(kOptions, CountOf(kOptions), "OPTIONS_OPTION_SELECTED", "ResetOptionsSelection") {}

float TOptionsMenuProvider::GetValue(const qot::HashStringNS& field) {
  if (field == kIsSocial.Get()) {
    const TEntry* entry = Current();
    return entry && qot::HashStringNS(entry->mAction) == kSocialLogin.Get() ? 1.0f : 0.0f;
  }
  return TMainMenuListProvider::GetValue(field);
}

const char* TOptionsMenuProvider::GetText(const qot::HashStringNS& field) {
  const TEntry* entry = Current();
  const bool social = entry && qot::HashStringNS(entry->mAction) == kSocialLogin.Get();
  if (field == kOff.Get()) return entry ? (social ? kFriendsButtonOff : kButtonOff) : "";
  if (field == kOn.Get()) return entry ? (social ? kFriendsButtonOn : kButtonOn) : "";
  if (field == kMenuOption.Get() && social)
    return frontend::Translate(frontend::IsFacebookLoggedIn() ? "FB_LOG_OUT" : "FB_LOG_IN");
  return TMainMenuListProvider::GetText(field);
}

const char* TOptionsMenuProvider::ActionOf(const TEntry& entry) const {
  const bool social = qot::HashStringNS(entry.mAction) == kSocialLogin.Get();
  return social && frontend::IsFacebookLoggedIn() ? "SocialLogout" : entry.mAction;
}

// ---- Extras, Leaderboards, Add friends ----

TExtrasMenuProvider::TExtrasMenuProvider()
    : TMainMenuListProvider(kExtras, CountOf(kExtras), "EXTRAS_OPTION_SELECTED", "ResetExtrasSelection") {}

TLeaderboardsMenuProvider::TLeaderboardsMenuProvider()
    : TMainMenuListProvider(kLeaderboards, CountOf(kLeaderboards), "LEADERBOARDS_OPTION_SELECTED",
                            "ResetLeaderboardsSelection") {}

TAddFriendsProvider::TAddFriendsProvider()
    : TMainMenuListProvider(kAddFriends, CountOf(kAddFriends), "ADD_FRIEND_OPTION_SELECTED",
                            "ResetAddFriendSelection") {}

const char* TAddFriendsProvider::GetText(const qot::HashStringNS& field) {
  if (field == kOff.Get()) return Current() ? kFriendsButtonOff : "";
  if (field == kOn.Get()) return Current() ? kFriendsButtonOn : "";
  return TMainMenuListProvider::GetText(field);
}

// ---- Free gold ----

TFreeGoldMenuProvider::TFreeGoldMenuProvider()
    : TMainMenuListProvider(kFreeGold, CountOf(kFreeGold), "FREE_GOLD_OPTION_SELECTED", "ResetFreeGoldSelection") {
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(kEnterFreeGold.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(
                                                      this, &TFreeGoldMenuProvider::OnEnterFreeGold)));
    states->RegisterTrigger(kBackFromFreeGold.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TPlain(
                                                         this, &TFreeGoldMenuProvider::OnBackFromFreeGold)));
    mTriggers = true;
  }
}

TFreeGoldMenuProvider::~TFreeGoldMenuProvider() {
  if (mTriggers)
    if (CGameStates* states = GetGameStatesService()) {
      states->UnregisterTrigger(kEnterFreeGold.Get());
      states->UnregisterTrigger(kBackFromFreeGold.Get());
    }
}

float TFreeGoldMenuProvider::GetValue(const qot::HashStringNS& field) {
  if (field == kEnabled.Get()) return IsNetworkAvailable() ? 1.0f : 0.0f;
  return TMainMenuListProvider::GetValue(field);
}

const char* TFreeGoldMenuProvider::GetText(const qot::HashStringNS& field) {
  if (field == kMenuIconNoInternet.Get()) return Current() ? kNoInternetIcon : "";
  return TMainMenuListProvider::GetText(field);
}

void TFreeGoldMenuProvider::OnEnterFreeGold(const CPropTable& arguments) {
  const qot::HashStringNS back = GetPropHashString(kBack.Get(), arguments, qot::HashStringNS());
  const qot::HashStringNS dest = GetPropHashString(kDest.Get(), arguments, qot::HashStringNS());
  if (back.IsEmpty() || dest.IsEmpty()) return;
  mBackAction = back;
  frontend::RaiseStateAction(dest);
}

void TFreeGoldMenuProvider::OnBackFromFreeGold() {
  if (mBackAction.IsEmpty()) return;
  // Cleared first: the action may bring the player back here.
  const qot::HashStringNS back = mBackAction;
  mBackAction = qot::HashStringNS();
  frontend::RaiseStateAction(back);
}

// ---- Achievements ----

TAchievementsMenuProvider::TAchievementsMenuProvider()
    : TMainMenuListProvider(nullptr, 0, "ACHIEVEMENTS_OPTION_SELECTED", "ResetAchievementsSelection") {}

namespace {

const qot::HashStringConst kAchievementTitle("achievement_title");
const qot::HashStringConst kAchievementDesc("achievement_desc");
const qot::HashStringConst kPoints("points");
const qot::HashStringConst kDefaultIcon("Default");

}  // namespace

void TAchievementsMenuProvider::AskOwn() {
  const u32 now = sal::GetTimeMs();
  if (mAsked && now - mAskedMs < kRefreshMs) return;
  mAsked = true;
  mAskedMs = now;
  mOwn.clear();
  CChannel* application = ApplicationChannel();
  if (!application) return;
  TMsgAchievementRequest request;
  application->SendMessage(request);
  const social::CCommunityManagerModule* manager = frontend::CommunityManager();
  for (const TMsgAchievementRequest::TAchievement& row : request.mAchievements) {
    if (row.mId.IsEmpty()) continue;
    bool catalogued = false;
    for (u32 i = 0; manager && i < manager->GetAchievementCount() && !catalogued; ++i)
      catalogued = manager->GetAchievementName(i) == row.mId;
    if (catalogued) continue;
    mOwn.push_back({row.mId, row.mTitleKey, row.mDescriptionKey, row.mPoints, row.mCompleted});
  }
}

const TAchievementsMenuProvider::TOwn* TAchievementsMenuProvider::CurrentOwn(u32 catalogued) const {
  if (mCurrent < s32(catalogued)) return nullptr;
  const u32 at = u32(mCurrent) - catalogued;
  return at < mOwn.size() ? &mOwn[at] : nullptr;
}

s32 TAchievementsMenuProvider::GetCount() {
  const social::CCommunityManagerModule* manager = frontend::CommunityManager();
  AskOwn();
  return s32((manager ? manager->GetAchievementCount() : 0) + mOwn.size());
}

float TAchievementsMenuProvider::GetValue(const qot::HashStringNS& field) {
  const social::CCommunityManagerModule* manager = frontend::CommunityManager();
  if (mCurrent < 0) return 0.0f;
  const u32 catalogued = manager ? manager->GetAchievementCount() : 0;
  if (const TOwn* own = CurrentOwn(catalogued)) return field == kCompleted.Get() && own->mCompleted ? 1.0f : 0.0f;
  if (!manager || u32(mCurrent) >= catalogued) return 0.0f;
  const qot::HashStringNS name = manager->GetAchievementName(u32(mCurrent));
  if (field == kCompleted.Get()) return manager->IsAchievementCompleted(name) ? 1.0f : 0.0f;
  if (field == kPercentageCompleted.Get()) return manager->GetAchievementProgress(name);
  return 0.0f;
}

const char* TAchievementsMenuProvider::GetText(const qot::HashStringNS& field) {
  const social::CCommunityManagerModule* manager = frontend::CommunityManager();
  if (mCurrent < 0) return "";
  const u32 catalogued = manager ? manager->GetAchievementCount() : 0;
  if (const TOwn* own = CurrentOwn(catalogued)) {
    // The game's own achievement: its title and description in the player's language, its points;
    // no percentage (the game keeps none for it) and no icon of the catalogue's.
    if (field == kAchievementTitle.Get()) return frontend::Translate(own->mTitleKey.c_str());
    if (field == kAchievementDesc.Get()) return frontend::Translate(own->mDescriptionKey.c_str());
    if (field == kPoints.Get()) {
      sal::SPrintf(mText, s32(sizeof(mText)), "%d %s", own->mPoints, frontend::Translate("Pts"));
      return mText;
    }
    if (field == kPercentageCompleted.Get() || field == kMenuIcon.Get()) return "";
    return field.c_str();
  }
  if (!manager || u32(mCurrent) >= catalogued) return "";
  const qot::HashStringNS name = manager->GetAchievementName(u32(mCurrent));
  if (field == kAchievementTitle.Get()) return manager->GetAchievementTitle(name);
  if (field == kAchievementDesc.Get()) return manager->GetAchievementCompletedDescription(name);
  if (field == kPoints.Get()) {
    sal::SPrintf(mText, s32(sizeof(mText)), "%u %s", manager->GetAchievementScore(name), frontend::Translate("Pts"));
    return mText;
  }
  if (field == kPercentageCompleted.Get()) {
    if (!manager->IsAchievementPercentageVisible(name)) return "";
    // An achievement of maximum 0 has no finite percentage: it shows 0 %.
    const float progress = manager->GetAchievementProgress(name);
    sal::SPrintf(mText, s32(sizeof(mText)), "%.0f %%", std::isfinite(progress) ? double(progress) : 0.0);
    return mText;
  }
  if (field == kMenuIcon.Get()) {
    mIcon = manager->GetAchievementIcon(name, kDefaultIcon.Get());
    return mIcon.c_str();
  }
  return field.c_str();
}

}  // namespace qoz::game
