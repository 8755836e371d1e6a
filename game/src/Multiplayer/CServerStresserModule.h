#pragma once
// The server stress test: the engine module "ServerStresserModule" (a server module, configured by the
// multiserver module like the room server) holds one qoz::gut::CServerStresserModule, which reads the
// stress configuration and a recorded traffic log (the packet logger's CSV), prepares the match
// description and the players "StresserBot0", "StresserBot1", ... and runs that many stress bots
// (CStresserBot) against a room server, each through its own multiplayer back end. It counts the
// events the bots report and the matches they play, prints them every few seconds and at the end,
// and answers the GUI as the table provider "ServerStresser".
#include "Multiplayer/CMultiplayerGameModule.h"
#include "Multiplayer/CStresserBot.h"
#include "com/server/CRakNetServerModule.h"
#include "gut/GuiServices.h"
#include "qot/dtl/vector.h"
#include "res/resLock.h"

namespace qoz::gut {

// The traffic log reader: the game messages a player sent, from the text of the packet logger's
// CSV file. Lines longer than kMaxLine and cells longer than kMaxCell are skipped, as is a record
// whose time is out of range; at most kMaxRecords are kept. Answers the number kept.
namespace stress_traffic {
constexpr u32 kMaxLine = 4096;
constexpr u32 kMaxCell = 255;
constexpr u32 kMaxRecords = 1u << 20;
// Offsets beyond a day from the first message are no recording of one match.
constexpr s64 kMaxOffsetMs = 24 * 3600 * 1000;
constexpr u32 kMaxFileBytes = 64u << 20;
constexpr s32 kFirstSequence = 400;
u32 Read(const char* text, u32 length, dtl::vector<CStresserBot::TInfoGameMsg>& out);
}  // namespace stress_traffic

class CServerStresserModule : public gui::IGameDataProvider {
 public:
  static constexpr u32 kRows = 20, kColumns = 15, kCellChars = 64;
  static constexpr u32 kMaxEvents = 16;
  static constexpr u32 kMaxBots = 4096;
  static constexpr u32 kReportEveryMs = 5000;

  CServerStresserModule();
  ~CServerStresserModule() override;

  void Configure(qot::IModule* module, const resLock& config, const resLock& configOverride);
  void ReadConfig(const resLock& tree);
  s32 Start();
  void LoadTraffic();
  void OnEvent(u32 index, const HashStringCS& who);
  void OnMatchEnded() { ++mMatchesPlayed; }
  // Every bot's driver, once a step.
  void Update();
  void PrintFigures(const char* when) const;
  void Stop();

  // ---- the table provider ----
  qot::HashStringNS GetName() override { return qot::HashStringNS("ServerStresser"); }
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;
  // The cell answer for an index (the text query of "cell").
  const char* GetCell(s32 index) const;
  void SetColumnCount(u32 columns) { mColumnCount = columns > kColumns ? kColumns : columns; }
  void SetCell(u32 row, u32 column, const char* text);

  // ---- for the tests and the program ----
  u32 GetBotCount() const { return mBots.size(); }
  CStresserBot* GetBot(u32 index) const { return index < mBots.size() ? mBots[index] : nullptr; }
  u32 GetEventCount(u32 index) const { return index < kMaxEvents ? mEvents[index] : 0; }
  u32 GetMatchesPlayed() const { return mMatchesPlayed; }
  const dtl::vector<CStresserBot::TInfoGameMsg>& GetTraffic() const { return mTraffic; }
  const char* GetTrafficFile() const { return mTrafficFile; }
  const CPropTable& GetMatch() const { return mMatch; }
  const TMultiplayerInfo* GetMultiplayer() const { return mMultiplayer; }
  u32 GetNumBots() const { return mNumBots; }
  u32 GetPercentGoBackLobby() const { return mPercentGoBackLobby; }
  u32 GetServerLeavesInLobby() const { return mServerLeavesInLobby; }
  u32 GetClientLeavesInLobby() const { return mClientLeavesInLobby; }
  u32 GetServerLeavesInGame() const { return mServerLeavesInGame; }
  u32 GetClientLeavesInGame() const { return mClientLeavesInGame; }
  u32 GetElapsedTimeConnectingBots() const { return mElapsedTimeConnectingBots; }
  s64 GetCreationTime() const { return mCreationTime; }

 private:
  void DestroyBots();
  void OnStep(u32) { Update(); }

  char mCells[kRows][kColumns][kCellChars] = {};
  u32 mColumnCount = 0;
  u32 mRowCount = 1;
  dtl::vector<CStresserBot*> mBots;
  u32 mEvents[kMaxEvents] = {};
  s64 mCreationTime = 0;
  CPropTable mMatch;
  u32 mLogLevel = 0;
  u32 mNumBots = 10;
  u32 mPercentGoBackLobby = 50;
  u32 mServerLeavesInLobby = 0;
  u32 mClientLeavesInLobby = 0;
  u32 mServerLeavesInGame = 0;
  u32 mClientLeavesInGame = 0;
  u32 mElapsedTimeConnectingBots = 0;
  u32 mTrazasTime = 0;
  u32 mSeed = 0;
  bool mSeeded = false;
  TMultiplayerInfo* mMultiplayer = nullptr;
  resLock mTimeParams;
  char mTrafficFile[1024] = {};
  dtl::vector<CStresserBot::TInfoGameMsg> mTraffic;
  qot::IModule* mModule = nullptr;
  // The driver's own.
  u32 mMatchesPlayed = 0;
  s32 mProcess = -1;
  u64 mLastReport = 0;
};

// The engine module "ServerStresserModule".
IServerModule* GetServerStresserModule();
// Its object while it is loaded; null otherwise.
CServerStresserModule* GetServerStresser();
// Registers the module with the runtime (named in a server list, it loads).
void RegisterServerStresserModule();

}  // namespace qoz::gut
