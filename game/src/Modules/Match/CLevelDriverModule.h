#pragma once
// Until the in-match game module is built, this module plays its part for one level: enabled by the
// game states, it creates the level of a location from its description, tells "Application" the
// level was created (status 0), answers a finished load with "no loading errors" (status 7) as the
// states' script does, and once play begins sends a number of ticks, then reports what loaded and
// how many ticks ran. Once play begins it also places the local player's fighter at the level's first
// spawn point, with the camera following it, as the match would. It also stands in for the in-match
// module's input: a player input for the
// level gets the keys, touches and sticks, and is ticked while the level plays. Disabling it tells
// "Application" the level goes away (12) and destroys it. Its match is the game parameters'
// single-player deathmatch, which it sets with the match configuration messages on "Application", as
// the menus would, and reads back from the match configuration module; disabled, it puts back the
// configuration it found, so a match it stood in front of (a LAN host's or client's while they wait)
// plays with its own game mode and bots.
#include "Game/WeakPtr.h"
#include "gut/IGameModule.h"
#include "Level/LevelMessages.h"
#include "MatchConfig/MatchConfigMessages.h"

namespace qoz::game {

class CLevel;
class CPlayerInput;

class CLevelDriverModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "LevelDriverModule";
  static constexpr const char* kLocation = "InkpotArena";
  static constexpr u32 kTicks = 30;

  // Where the reports go (the program prints them); error reports are failures.
  using TReportSink = void (*)(const char* text, bool error);
  static void SetReportSink(TReportSink sink);

  CLevelDriverModule();
  ~CLevelDriverModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  // The player's keys, touches and sticks go to the level's player input.
  int OnKey(const qot::input::TInputEvent& event) override;
  int OnTouch(const qot::input::TInputEvent& event) override;
  int OnStick(const qot::input::TInputEvent& event) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CLevelDriverModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  CLevel* GetLevel() const { return mLevel; }
  u32 GetTicksSent() const { return mTick; }

 private:
  void ReportLoaded();
  void FollowLocalPlayer();
  void DestroyLevel();
  void RestoreMatchConfig();

  CLevel* mLevel = nullptr;
  TMatchConfig mFound;  // the configuration before this module set its own; unanswered when none
  CPlayerInput* mInput = nullptr;
  bool mPlaying = false;
  u32 mTick = 0;
};

}  // namespace qoz::game
