#include "Modules/Social/PostingScriptFunctions.h"

#include <cstdio>

#include "Modules/Shop/CCustomizerGameModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Social/CSocialBridge.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/GameTranslate.h"
#include "Game/CSingleton.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CPriorityQueues.h"
#include "Social/twitter/CTwitter.h"
#include "Social/url/CURLLinkServices.h"
#include "gut/CSettings.h"
#include "gut/CTranslate.h"
#include "qot/hash/HexHash.h"
#include "qot/network.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz::game::script {
namespace posting {

TText WithScheme(const char* link) {
  if (!link) link = "";
  if (sal::StrStr(link, "http://") || sal::StrStr(link, "https://")) return TText(link);
  TText out("http://");
  out += link;
  return out;
}

namespace {

u32 CodePoints(const TText& text) {
  u32 count = 0;
  for (u32 i = 0; i < text.size(); ++i)
    if ((u8(text[i]) & 0xC0) != 0x80) ++count;
  return count;
}

TText Part(const char* label, u32 value) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", value);
  TText part(label ? label : "");
  part += ": ";
  part += number;
  return part;
}

}  // namespace

TText TweetText(const char* text, const char* const labels[3], const TPostResult* result, const char* link,
                const char* gameLink) {
  TText tweet(text ? text : "");
  const TText tail(gameLink ? gameLink : "");
  if (result) {
    // The game link and its space come after the parts, and the composer puts a space and the
    // picture's link after them: all of it counts against the bound.
    const u32 fixed = CodePoints(TText(link ? link : "")) + 1 + CodePoints(tail);
    const u32 values[3] = {result->mScore, result->mKills, result->mDeaths};
    for (u32 i = 0; i < 3; ++i) {
      const TText part = Part(labels[i], values[i]);
      if (CodePoints(tweet) + CodePoints(part) + fixed > kTweetBound) break;
      tweet += part;
    }
  }
  tweet += " ";
  tweet += tail;
  return tweet;
}

TText FacebookMessage(const char* description, const char* const labels[3], const TPostResult* result) {
  TText message;
  if (result) {
    const u32 values[3] = {result->mScore, result->mKills, result->mDeaths};
    for (u32 i = 0; i < 3; ++i) {
      message += Part(labels[i], values[i]);
      message += " ";
    }
  }
  message += description ? description : "";
  return message;
}

TText AvatarFileName(const qot::THashValue<4>& key) {
  char hex[33];
  qot::GetHexHash(key, hex);
  TText name(hex);
  name += ".jpg";
  return name;
}

namespace {
TImageHostSource gImageHostSource = nullptr;
}  // namespace

void SetImageHostSource(TImageHostSource source) { gImageHostSource = source; }

TText ImageHost() {
  if (gImageHostSource) return gImageHostSource();
  resLock settings;
  CTarvockGameApp::GetOnlineSettings(settings, CTarvockGameApp::GetInstance(), "AvatarImageSettings");
  const char* host = settings.DictFind("Host").AsString("");
  // A host, not an address: a scheme or a space in it names no picture the game can show.
  if (!host || !host[0] || sal::StrStr(host, "://") || sal::StrChr(host, ' ')) return TText();
  return TText(host);
}

}  // namespace posting

namespace {

using posting::TPostResult;
using posting::TText;
using social::CCommunityManagerModule;

enum ENetwork : u32 { kTwitter = 0, kFacebook = 1 };
enum EScreen : u32 { kMainMenu = 0, kResults = 1 };
constexpr u32 kChecks = 3;
constexpr s32 kNoStep = -1;
constexpr u32 kUsabilityFacebook = social::CPriorityQueues::kFacebook;

// By network, screen and check: the index is network * 6 + screen * 3 + check.
const char* const kStepNames[] = {
    "TWITTER_MAIN_MENU_CHECK_1",     "TWITTER_MAIN_MENU_CHECK_2",     "TWITTER_MAIN_MENU_CHECK_3",
    "TWITTER_RESULTS_MENU_CHECK_1",  "TWITTER_RESULTS_MENU_CHECK_2",  "TWITTER_RESULTS_MENU_CHECK_3",
    "FACEBOOK_MAIN_MENU_CHECK_1",    "FACEBOOK_MAIN_MENU_CHECK_2",    "FACEBOOK_MAIN_MENU_CHECK_3",
    "FACEBOOK_RESULTS_MENU_CHECK_1", "FACEBOOK_RESULTS_MENU_CHECK_2", "FACEBOOK_RESULTS_MENU_CHECK_3",
};
constexpr u32 kStepCount = sizeof kStepNames / sizeof kStepNames[0];

constexpr s32 StepIndex(u32 network, u32 screen, u32 check) { return s32(network * 6 + screen * kChecks + check); }

// What every posting function needs; a function does nothing without it.
struct TPosting {
  CCommunityManagerModule* mCommunity = nullptr;
  CSettings* mSettings = nullptr;
};

bool Find(TPosting& out) {
  CGameApp* app = App();
  out.mCommunity = FindPresent<CCommunityManagerModule>();
  out.mSettings = app ? app->GetService<CSettings>() : nullptr;
  return out.mCommunity && out.mSettings;
}

s32 ReadStep(const TPosting& posting) {
  const char* step = posting.mSettings->GetString(NS(posting::kStepSetting));
  if (!step || !step[0]) return kNoStep;
  for (u32 i = 0; i < kStepCount; ++i)
    if (sal::StrCmp(step, kStepNames[i]) == 0) return s32(i);
  return kNoStep;
}

void WriteStep(const TPosting& posting, s32 step) {
  posting.mSettings->SetString(NS(posting::kStepSetting), step == kNoStep ? "" : kStepNames[step]);
}

const char* GameLink(const char* key) {
  const CGameParams* params = CGameParams::Get();
  const char* url = params ? params->GetURL(NS(key)) : nullptr;
  return url ? url : "";
}

// The translations share a buffer: each is copied before the next is asked.
TText Translated(const char* key) { return TText(TranslateGameText(key)); }

bool CanCompose() {
  CGameApp* app = App();
  return app && app->GetService<CTranslate>();
}

// The result the social bridge kept of the last finished match; false without one.
bool LastResult(TPostResult& out) {
  const auto* bridge = FindPresent<social::CSocialBridge>();
  const TMsgFinishedMatchResults* last = bridge ? bridge->GetLastMatchResults() : nullptr;
  if (!last) return false;
  out.mScore = last->mScore;
  out.mKills = last->mKills;
  out.mDeaths = last->mDeaths;
  return true;
}

// The avatar's picture file of the active profile; the default picture without the dressing room,
// the profiles or an active profile.
TText AvatarFile() {
  CProfilesGameModule* profiles = FindPresent<CCustomizerGameModule>() ? FindPresent<CProfilesGameModule>() : nullptr;
  qot::THashValue<4> key;
  if (!profiles || !CCustomizerGameModule::GetAvatarHash(profiles->GetActivePlayerProfile(), key))
    return TText(posting::kDefaultFile);
  return posting::AvatarFileName(key);
}

// Without an image host there is no picture to point at: the address stays empty.
TText Address(const TText& host, const char* folder, const TText& file) {
  if (host.empty()) return TText();
  TText address(host);
  address += "/";
  address += folder;
  address += "/";
  address += file;
  return address;
}

// The desktop has no system composer: the publisher's own window, on the social network's tweet
// page, sends the tweet wherever that page is known.
bool CanTweet() {
  social::twitter::ITweetComposer* composer = social::twitter::GetTweetComposer();
  if (composer && composer->CanSendTweet()) return true;
  return !social::twitter::GetHosts().mMain.empty();
}

void ComposeTweet(const TPosting& posting, const char* textKey, const char* link, const TPostResult* result) {
  if (!CanCompose()) return;
  const TText picture = posting::WithScheme(link);
  const TText text = Translated(textKey);
  const TText score = Translated("SCORE"), kills = Translated("KILLS"), deaths = Translated("DEATHS");
  const char* const labels[3] = {score.c_str(), kills.c_str(), deaths.c_str()};
  const TText tweet =
      posting::TweetText(text.c_str(), labels, result, picture.c_str(), GameLink("FACEBOOK_APP_URL_BITLYED"));
  posting.mCommunity->TweetWithImageURL(tweet.c_str(), picture.c_str());
  WriteStep(posting, kNoStep);
}

void ComposeFacebookPost(const TPosting& posting, const char* titleKey, const TText& thumbnail, const TText& large,
                         const TPostResult* result) {
  if (!CanCompose()) return;
  TText small, big;
  if (!thumbnail.empty()) small = "http://" + thumbnail;
  if (!large.empty()) big = "http://" + large;
  const TText score = Translated("SCORE"), kills = Translated("KILLS"), deaths = Translated("DEATHS");
  const char* const labels[3] = {score.c_str(), kills.c_str(), deaths.c_str()};
  const TText description = Translated("FACEBOOK_DESCRIPTION");
  const TText message = posting::FacebookMessage(description.c_str(), labels, result);
  const TText caption = Translated("FACEBOOK_CAPTION");
  const TText title = Translated(titleKey);
  posting.mCommunity->PostImageToFacebook(caption.c_str(), message.c_str(), small.c_str(), title.c_str(), big.c_str(),
                                          GameLink("FACEBOOK_STORE_URL"), "The Quillbrawler",
                                          GameLink("FACEBOOK_APP_URL_BITLYED"));
  WriteStep(posting, kNoStep);
}

// The Twitter third step's link: the shortener's answer when its last request went well, the long
// address it was given otherwise; without network the large picture as it is.
TText TwitterLink(const TText& large) {
  if (!IsNetworkAvailable()) return large;
  const TText plain = "http://" + large;
  const auto* shortener = FindPresent<social::url::CURLShortener>();
  if (!shortener) return plain;
  if (!shortener->IsError() && !shortener->GetResult().empty()) return shortener->GetResult();
  return shortener->GetSourceURL().empty() ? plain : shortener->GetSourceURL();
}

void StartTwitter(u32 screen) {
  TPosting posting;
  if (!Find(posting) || !CanTweet()) return;
  const bool online = IsNetworkAvailable();
  if (online)
    if (CTarvockMetrics* metrics = CSingleton<CTarvockMetrics>::Get())
      metrics->OnSocialNetworkEvent("Tweet send", "Twitter", 1, 1, 0);
  WriteStep(posting, StepIndex(kTwitter, screen, online ? 0 : 2));
  Raise(posting.mCommunity->HasHTTPCheck() && posting.mCommunity->CanShortenURL() && !posting::ImageHost().empty()
            ? "URL_Service_OK"
            : "URL_Service_Error");
}

void StartFacebook(u32 screen) {
  TPosting posting;
  if (!Find(posting)) return;
  WriteStep(posting, StepIndex(kFacebook, screen, IsNetworkAvailable() ? 0 : 2));
  posting.mCommunity->SetServiceSwitch(kUsabilityFacebook, true);
  Raise(posting.mCommunity->HasHTTPCheck() && !posting::ImageHost().empty() ? "URL_Service_OK" : "URL_Service_Error");
}

void TwitterMainMenuPost() { StartTwitter(kMainMenu); }
void TwitterResultsPost() { StartTwitter(kResults); }
void FacebookMainMenuPost() { StartFacebook(kMainMenu); }
void FacebookResultsPost() { StartFacebook(kResults); }
// The community module offers no Weibo posting.
void WeiboMainMenuPost() {}

void PostWithDefaultImage() {
  TPosting posting;
  if (!Find(posting)) return;
  const s32 step = ReadStep(posting);
  if (step == kNoStep) return;
  const u32 network = u32(step) / 6, screen = (u32(step) / kChecks) % 2;
  TPostResult result;
  const TPostResult* withResult = screen == kResults && LastResult(result) ? &result : nullptr;
  if (network == kTwitter) {
    ComposeTweet(posting, screen == kResults ? "TWITTER_TEXT_RESULT" : "TWITTER_TEXT", posting::kStoreShortLink,
                 withResult);
    return;
  }
  const TText host = posting::ImageHost();
  const TText file(posting::kDefaultFile);
  ComposeFacebookPost(posting, screen == kResults ? "FACEBOOK_TITLE_RESULT" : "FACEBOOK_TITLE",
                      Address(host, posting::kThumbnails, file), Address(host, posting::kLarge, file), withResult);
}

void PostWithAvatarImage() {
  TPosting posting;
  if (!Find(posting)) return;
  const s32 step = ReadStep(posting);
  if (step == kNoStep) return;
  const u32 network = u32(step) / 6, screen = (u32(step) / kChecks) % 2, check = u32(step) % kChecks;
  const TText host = posting::ImageHost();
  const TText file = AvatarFile();
  const TText thumbnail = Address(host, posting::kThumbnails, file), large = Address(host, posting::kLarge, file);
  TPostResult result;
  const TPostResult* withResult = screen == kResults && LastResult(result) ? &result : nullptr;
  if (network == kTwitter) {
    if (check == 0) {
      posting.mCommunity->CheckURL(host.c_str(), posting::kLarge, file.c_str());
    } else if (check == 1) {
      posting.mCommunity->ShortenURL(("http://" + large).c_str());
    } else {
      const TText link = TwitterLink(large);
      ComposeTweet(posting, screen == kResults ? "TWITTER_TEXT_RESULT" : "TWITTER_TEXT", link.c_str(), withResult);
      return;
    }
  } else {
    if (check == 0) {
      posting.mCommunity->CheckURL(host.c_str(), posting::kThumbnails, file.c_str());
    } else if (check == 1) {
      posting.mCommunity->CheckURL(host.c_str(), posting::kLarge, file.c_str());
    } else {
      ComposeFacebookPost(posting, screen == kResults ? "FACEBOOK_TITLE_RESULT" : "FACEBOOK_TITLE", thumbnail, large,
                          withResult);
      return;
    }
  }
  WriteStep(posting, step + 1);
}

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_TWITTER_MAIN_MENU_POST", &TwitterMainMenuPost, nullptr},
    {"TARVOCK_TWITTER_RESULTS_POST", &TwitterResultsPost, nullptr},
    {"TARVOCK_FACEBOOK_MAIN_MENU_POST", &FacebookMainMenuPost, nullptr},
    {"TARVOCK_FACEBOOK_RESULTS_POST", &FacebookResultsPost, nullptr},
    {"TARVOCK_WEIBO_MAIN_MENU_POST", &WeiboMainMenuPost, nullptr},
    {"TARVOCK_POST_WITH_DEFAULT_IMAGE", &PostWithDefaultImage, nullptr},
    {"TARVOCK_POST_WITH_AVATAR_IMAGE", &PostWithAvatarImage, nullptr},
};

}  // namespace

TScriptFunctionTable GetPostingScriptFunctions() {
  return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])};
}

}  // namespace qoz::game::script
