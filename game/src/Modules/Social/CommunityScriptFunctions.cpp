#include "Modules/Social/CommunityScriptFunctions.h"

#include <cstdio>

#include "App/AppMessages.h"
#include "Modules/Social/CCommunityLists.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Game/CChannel.h"
#include "Profile/ProfileTypes.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/IGameCenter.h"
#include "Social/PlatformUtilities.h"
#include "Social/playheaven/CPlayheaven.h"
#include "com/AccountParams.h"
#include "com/module/CCommunityModule.h"
#include "gui/guiAPI.h"
#include "gut/CSettings.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/EditRes.h"
#include "res/ResDump.h"

namespace qoz::game::script {

u32 SelectedFriendRow(float option, u32 friendCount) {
  // Compared before the conversion: a value past the int range (or not a number) converts to nothing
  // sensible.
  if (!(option >= 1.0f) || !(double(option) < double(friendCount) + 1.0)) return 0;
  return u32(option);
}

bool DumpResourceText(const res::CEditResRef& root, dtl::string& out) {
  out.clear();
  if (root.IsEmpty()) return false;
  // The stream grows as the dump needs: an invitation of any length is written whole.
  qot::CDynamicMemOutputStream text(1024);
  res::DumpEditRes(root, &text);
  if (!text.mData || text.mSize == 0) return false;
  out.assign(reinterpret_cast<const char*>(text.mData), text.mSize);
  return out.size() == text.mSize;
}

namespace {

constexpr s32 kCommunity = 0;

CSettings* Settings() {
  CGameApp* app = App();
  return app ? app->GetService<CSettings>() : nullptr;
}

// The application's community module; it is the one the module manager runs.
gut::CCommunityModule* Community() {
  if (CTarvockGameApp* app = CTarvockGameApp::GetInstance()) return app->GetCommunityModule();
  return FindPresent<gut::CCommunityModule>();
}

gut::CCommunityModule* UsableCommunity() {
  gut::CCommunityModule* community = Community();
  return community && community->IsValidCommunity(kCommunity) ? community : nullptr;
}

CCommunityLists* Lists() {
  CTarvockGameApp* app = CTarvockGameApp::GetInstance();
  return app && app->GetData() ? app->GetData()->mCommunityLists : nullptr;
}

social::CCommunityManagerModule* Manager() { return FindPresent<social::CCommunityManagerModule>(); }

// ---- the invitation ----

void InviteFriendSelected() {
  CSettings* settings = Settings();
  gut::CCommunityModule* community = Community();
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (!settings || !community || !multiplayer.mPresent) return;
  const float option = settings->GetFloat(NS("Multiplayer_invite_friend_selected_option"));
  if (!(option >= 1.0f)) return;
  const comGameSession session = multiplayer.mConnected ? multiplayer.mSession : comGameSession();
  if (!session.IsValid() || !community->IsValidCommunity(kCommunity)) return;
  const comFriendsList friends = community->GetFriends(kCommunity);
  if (!friends.IsValid() || !community->GetLocalUser(kCommunity).IsValid()) return;
  const u32 row = SelectedFriendRow(option, friends.GetCount());
  const comUser* chosen = row ? friends.GetFriend(row - 1) : nullptr;
  if (!chosen || !chosen->IsValid()) return;
  res::EditRes invitation;
  dtl::string text;
  if (!com::WriteInviteToMatchPush(invitation.GetRoot(), session) || !DumpResourceText(invitation.FindRoot(), text)) return;
  settings->SetString(NS("Community_PushNotification_PlayerId"), chosen->GetId().c_str());
  settings->SetString(NS("Community_PushNotification_Data"), text.c_str());
  Raise("TARVOCK_Invite_Friend_Selected_Ok");
}

// ---- the menus' providers ----

void ConfigRequestFriends() {
  if (CSettings* settings = Settings()) settings->SetInt(NS("Community_CurrentCommunity"), kCommunity);
  Raise("TARVOCK_ConfigRequestFriends_Done");
}

void ConfigShowFriends() {
  if (gut::CCommunityModule* community = UsableCommunity())
    if (CCommunityLists* lists = Lists()) lists->TakeFriends(community->GetFriends(kCommunity));
  Raise("TARVOCK_ConfigShowFriends_Done");
}

void ConfigShowLeaderboard() {
  if (gut::CCommunityModule* community = UsableCommunity()) {
    const comLeaderboardPage page = community->GetLeaderboards(kCommunity);
    if (CCommunityLists* lists = Lists(); lists && page.IsValid()) lists->TakeLeaderboard(page);
  }
  Raise("TARVOCK_ConfigShowLeaderboard_Done");
}

void ConfigShowAchievements() {
  if (gut::CCommunityModule* community = UsableCommunity())
    if (CCommunityLists* lists = Lists()) lists->TakeAchievements(community->GetAchievementProgress(kCommunity));
  Raise("TARVOCK_ConfigShowAchievements_Done");
}

// ---- the debug screens ----

void SetText(const guiControl& control, const char* format, const char* value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  control.SetStringProperty(NS("text"), qot::HashStringCS(text));
}

// The two controls that say the lists came from the offline cache, and when.
void ShowOfflineStamp(const guiAPI& gui, const char* flagName, const char* dataName, bool offline,
                      const sal::TDateTime& stamp) {
  const guiControl flag = gui.FindControl(NS(flagName));
  const guiControl data = gui.FindControl(NS(dataName));
  if (!flag.IsValid() || !data.IsValid()) return;
  const float alpha = offline ? 1.0f : 0.0f;
  flag.SetAlpha(alpha);
  data.SetAlpha(alpha);
  if (!offline) return;
  char text[128];
  std::snprintf(text, sizeof text, "DATA FROM %d/%d - %d:%d:%d", s32(stamp.Day()), s32(stamp.Month()), s32(stamp.Hour()),
                s32(stamp.Minute()), s32(stamp.Second()));
  data.SetStringProperty(NS("text"), qot::HashStringCS(text));
}

void ShowLeaderboardUi() {
  gut::CCommunityModule* community = UsableCommunity();
  const comLeaderboardPage page = community ? community->GetLeaderboards(kCommunity) : comLeaderboardPage();
  const guiAPI gui = guiAPI::Get();
  if (page.IsValid() && gui.IsValid()) {
    const struct {
      const char* mControl;
      const char* mFormat;
      qot::HashStringNS mValue;
    } texts[] = {{"category", "Category: %s", page.GetCategory()},
                 {"timescope", "Time scope: %s", page.GetTimeScope()},
                 {"playerscope", "Player scope: %s", page.GetPlayerScope()},
                 {"range", "Range: %s", page.GetRange()}};
    for (const auto& entry : texts)
      if (const guiControl control = gui.FindControl(NS(entry.mControl)); control.IsValid())
        SetText(control, entry.mFormat, entry.mValue.c_str());
    ShowOfflineStamp(gui, "offlinechapa", "offlinedata", page.IsOffLine(), page.GetDateTime());
    if (const guiControl score = gui.FindControl(NS("userscore")); score.IsValid()) {
      const comScore mine = page.GetMyScore();
      if (page.IsMyPlayerInRows()) {
        score.SetAlpha(0.0f);
      } else if (mine.IsValid()) {
        const dtl::vector<qot::HashStringNS>* values = mine.GetFormattedValues();
        const char* value = values && !values->empty() ? (*values)[0].c_str() : "";
        char text[512];
        std::snprintf(text, sizeof text,
                      "%d              %s                                                                               %s",
                      mine.GetRank(), mine.GetUser().GetName().c_str(), value);
        score.SetAlpha(1.0f);
        score.SetStringProperty(NS("text"), qot::HashStringCS(text));
      }
    }
  }
  Raise("TARVOCK_ShowLeaderboard_ui_Done");
}

void ShowAchievementsUi() {
  gut::CCommunityModule* community = UsableCommunity();
  if (!community) return;
  const comAchievementProgressList list = community->GetAchievementProgress(kCommunity);
  if (const guiAPI gui = guiAPI::Get(); gui.IsValid())
    ShowOfflineStamp(gui, "offlinechapaachievements", "offlinedataachievements", list.IsOffLine(), list.GetDateTime());
  Raise("TARVOCK_ShowAchievements_ui_Done");
}

// ---- Game Center ----

// The manager shows and resets only while its Game Center service is set up and logged in.
social::CCommunityManagerModule* GameCenterManager() {
  social::CCommunityManagerModule* manager = Manager();
  return manager && manager->IsGameCenterLoggedIn() ? manager : nullptr;
}

void ShowLeaderboards() {
  if (auto* manager = GameCenterManager()) manager->ShowLeaderboards();
}
void ShowAchievements() {
  if (auto* manager = GameCenterManager()) manager->ShowAchievements();
}
void ResetAchievements() {
  if (auto* manager = GameCenterManager()) manager->ResetAchievements();
}

void AskGameCenterId() {
  if (auto* manager = Manager()) manager->AskGameCenterPlayerID();
}

void TwitterUserId() {
  if (auto* manager = Manager()) manager->AskTwitterUserID();
}

void GameCenterIdAvailable(const CPropTable& arguments) {
  (void)arguments;
  char id[256] = "";
  social::GameCenter_GetPlayerID(id, s32(sizeof id));
  if (!id[0]) return;
  if (social::GameCenter_IsPhotoApiAvailable()) social::GameCenter_LoadLocalPlayerPhoto();
  TMsgTokenSet token;
  token.mType = TOKEN_TYPE_GAME_CENTER;
  token.mToken = qot::HashStringCS(id);
  if (CChannel* application = Channel("Application")) application->SendMessage(token);
}

// ---- social networks, placements, links ----

void WhichSocialNetwork() { Raise("SOCIAL_FACEBOOK"); }

void NotifyFacebookPosted() { CTarvockMetrics::Get()->OnSocialNetworkEvent("Post send to Facebook", "Facebook", 1, 1, 0); }
void NotifyFacebookLoggedOut() {
  CTarvockMetrics::Get()->OnSocialNetworkEvent("Disconnected to Facebook", "Facebook", 0, 1, 0);
}

void MoreGamesPlayhaven() { social::playheaven::ShowPlayhavenContent("more_games"); }

void OpenGameCenter() { social::GameCenter_OpenApp(); }

void OpenAppInStore() { social::Platform_OpenStorePage("quillbrawler"); }

// Only the game's own cache folder is emptied; links in it go, what they point at stays.
void RemoveCache() { social::Platform_ClearCaches(); }

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_Invite_Friend_Selected", &InviteFriendSelected, nullptr},
    {"TARVOCK_ConfigRequestFriends", &ConfigRequestFriends, nullptr},
    {"TARVOCK_ConfigShowFriends", &ConfigShowFriends, nullptr},
    {"TARVOCK_ConfigShowLeaderboard", &ConfigShowLeaderboard, nullptr},
    {"TARVOCK_ConfigShowAchievements", &ConfigShowAchievements, nullptr},
    {"TARVOCK_ShowLeaderboard_ui", &ShowLeaderboardUi, nullptr},
    {"TARVOCK_ShowAchievements_ui", &ShowAchievementsUi, nullptr},
    {"TARVOCK_ShowLeaderboards", &ShowLeaderboards, nullptr},
    {"TARVOCK_ShowAchievements", &ShowAchievements, nullptr},
    {"TARVOCK_Reset_Achievements", &ResetAchievements, nullptr},
    {"TARVOCK_Tw_UserID", &TwitterUserId, nullptr},
    {"TARVOCK_AskForGCID", &AskGameCenterId, nullptr},
    {"TARVOCK_Gc_UserID", &AskGameCenterId, nullptr},
    {"TARVOCK_GCIdAvailable", nullptr, &GameCenterIdAvailable},
    {"TARVOCK_WhichSocialNetwork", &WhichSocialNetwork, nullptr},
    {"TARVOCK_NotifyFacebookPosted", &NotifyFacebookPosted, nullptr},
    {"TARVOCK_NotifyFacebookLoggedOut", &NotifyFacebookLoggedOut, nullptr},
    {"TARVOCK_MoreGames_Playhaven", &MoreGamesPlayhaven, nullptr},
    {"TARVOCK_Open_GCenter_NoPopUp", &OpenGameCenter, nullptr},
    {"TARVOCK_OpenAppInITunes", &OpenAppInStore, nullptr},
    {"TARVOCK_RemoveCache", &RemoveCache, nullptr},
};

}  // namespace

TScriptFunctionTable GetCommunityScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
