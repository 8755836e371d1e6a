#pragma once
// "MatchConfigLobbyProvider": what the lobby screen shows of the next match (location, limits,
// mode, the location's image), the lobby's message (the countdown, or the waiting text) and the
// opacities that switch the screen from the list of all players to the per-faction lists during
// the last five seconds of the countdown. It also shows or hides the lobby's buy button, through
// the GUI actions "TARVOCK_ShowBuyButton" and "TARVOCK_HideBuyButton". The lobby writes its state.
#include "gut/GuiServices.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

// The part of the lobby's match configuration the provider reads; -1 in a field: not set.
struct TLobbyMatchParams {
  s32 mMatchMode = -1;
  s32 mLocation = -1;
  s32 mTimeLimit = -1;
  s32 mScoreLimit = -1;
};

class CMatchConfigLobbyProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "MatchConfigLobbyProvider";
  static constexpr u32 kMessageSize = 64;

  // Registers with the GUI's game-data manager; reads "DevelopOrderedPlayersAlpha" from the
  // application configuration (absent: no override).
  CMatchConfigLobbyProvider();
  ~CMatchConfigLobbyProvider() override;

  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  u32 GetChangeStamp() override { return mChangeStamp; }
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;

  float GetNumber(const qot::HashStringNS& key) const;
  const char* GetText(const qot::HashStringNS& key);

  // Sends the GUI action only when the visibility changes.
  void SetBuyButtonVisible(bool visible);
  bool IsBuyButtonVisible() const { return mBuyButtonVisible; }
  void SetCountdown(s32 seconds) { mCountdown = seconds; }
  s32 GetCountdown() const { return mCountdown; }
  void SetWaiting(bool waiting) { mWaiting = waiting; }
  void SetData(const TLobbyMatchParams* data) { mData = data; }
  void SetChangeStamp(u32 stamp) { mChangeStamp = stamp; }
  void SetListOverride(s32 value) { mListOverride = value; }

  // The text with each "%d" (or "%i") replaced by the number and "%%" by "%": a translation is data,
  // never a format. At most capacity - 1 characters.
  static void Substitute(const char* text, s32 number, char* out, u32 capacity);

 private:
  u32 mChangeStamp = 0;
  s32 mCountdown = -1;
  bool mWaiting = false;
  bool mBuyButtonVisible = true;
  const TLobbyMatchParams* mData = nullptr;
  s32 mListOverride = -1;
  gui::CGameDataManager* mManager = nullptr;
  char mText[1024] = {};
};

}  // namespace qoz::game
