#include "Modules/Multiplayer/CMatchConfigLobbyProvider.h"

#include <cstdio>

#include "Data/CLocationsRegistry.h"
#include "Data/MatchNames.h"
#include "gui/CGuiSystem.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CTranslate.h"
#include "res/resLock.h"

namespace qoz::game {

namespace {
using NS = qot::HashStringNS;

const char* Translate(const char* key) {
  CGameApp* app = CGameApp::GetInstance();
  CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  const char* text = translate ? translate->Translate(key) : nullptr;
  return text ? text : key;
}

const CLocationDesc* Location(s32 index) {
  CLocationsRegistry* locations = CLocationsRegistry::Get();
  return locations && index >= 0 ? locations->GetAvailableLocation(u32(index)) : nullptr;
}
}  // namespace

CMatchConfigLobbyProvider::CMatchConfigLobbyProvider() {
  if (CGameApp* app = CGameApp::GetInstance()) {
    const resLock value = app->GetConfigRoot().DictFind("DevelopOrderedPlayersAlpha");
    if (value.IsValid()) mListOverride = s32(value.AsUInt(0) & 0x7FFFFFFFu);
  }
  mManager = GetGameDataManager();
  if (mManager) mManager->RegisterProvider(this);
}

CMatchConfigLobbyProvider::~CMatchConfigLobbyProvider() {
  if (mManager) mManager->UnregisterProvider(this);
}

void CMatchConfigLobbyProvider::SetBuyButtonVisible(bool visible) {
  if (visible == mBuyButtonVisible) return;
  mBuyButtonVisible = visible;
  if (gui::CGuiSystem* system = gui::CGuiSystem::Get())
    system->SendAction(NS(visible ? "TARVOCK_ShowBuyButton" : "TARVOCK_HideBuyButton"));
}

float CMatchConfigLobbyProvider::GetNumber(const NS& key) const {
  const s32 c = mCountdown;
  const bool lastSeconds = c >= 0 && c <= 5;
  if (key == NS("NextMatchTimerAlpha")) return lastSeconds ? 0.0f : (c > 5 || c == -1) ? 1.0f : 0.0f;
  if (key == NS("NextMatchTimerAlphaRed")) return lastSeconds ? 1.0f : 0.0f;
  if (key == NS("UnorderedPlayersAlpha")) {
    if (mListOverride != -1) return mListOverride == 0 ? 1.0f : 0.0f;
    return (c == -1 || c > 5) ? 1.0f : 0.0f;
  }
  if (key == NS("OrderedPlayersAlpha")) {
    if (mListOverride != -1) return mListOverride != 0 ? 1.0f : 0.0f;
    return lastSeconds ? 1.0f : 0.0f;
  }
  return 0.0f;
}

void CMatchConfigLobbyProvider::Substitute(const char* text, s32 number, char* out, u32 capacity) {
  if (!out || capacity == 0) return;
  u32 n = 0;
  const auto put = [&](char ch) {
    if (n + 1 < capacity) out[n++] = ch;
  };
  for (const char* p = text ? text : ""; *p; ++p) {
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 'i')) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", int(number));
      for (const char* d = digits; *d; ++d) put(*d);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else {
      put(*p);
    }
  }
  out[n] = 0;
}

const char* CMatchConfigLobbyProvider::GetText(const NS& key) {
  mText[0] = 0;
  if (key == NS("LobbyMsg")) {
    if (mCountdown >= 0) {
      char message[kMessageSize];
      Substitute(Translate("NEXT_MATCH_IN_XX"), mCountdown, message, sizeof message);
      std::snprintf(mText, sizeof mText, "%s", message);
      return mText;
    }
    return Translate(mWaiting ? "WAITING_SERVER" : "WAITING_PLAYERS");
  }
  if (!mData) return key.c_str();
  if (key == NS("location")) {
    const CLocationDesc* location = Location(mData->mLocation);
    return location && location->GetData() ? location->GetData()->mName.c_str() : "";
  }
  if (key == NS("time_limit")) return TimeLimitName(mData->mTimeLimit);
  if (key == NS("score_limit")) return ScoreLimitName(mData->mScoreLimit);
  if (key == NS("mode")) return MatchModeName(mData->mMatchMode);
  if (key == NS("image")) {
    const CLocationDesc* location = Location(mData->mLocation);
    if (!location) return key.c_str();
    std::snprintf(mText, sizeof mText, "%s", location->GetImage().GetFullPath());
    return mText;
  }
  return key.c_str();
}

float CMatchConfigLobbyProvider::GetFloat(const gui::CGameDataQuery& query) { return GetNumber(query.mKey); }

const char* CMatchConfigLobbyProvider::GetString(const gui::CGameDataQuery& query) { return GetText(query.mKey); }

}  // namespace qoz::game
