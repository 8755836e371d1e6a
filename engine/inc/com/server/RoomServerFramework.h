#pragma once
// The rooms framework of the room-server host (feature "ROOMS_SERVER"): the rooms plug-in as a server
// on the host's peer, fed the per-game quick-match settings and the login and information messages
// of "ExternalMsgs.cfg", read again whenever the file's modification stamp changes (checked about
// every 5 s). It publishes the room and player counts into the statistics row and answers the
// console's "RoomElo<address>" with the rooms' Elo report in "RoomElo.txt" of the save folder.
//
// The report is meant for an outside mail tool: its command line is built without the password,
// printed with the report's path, and never run (no configured text reaches a shell).
#include "com/rooms/ProfanityFilter.h"
#include "com/rooms/RoomsPlugin.h"
#include "com/server/SampleFramework.h"
#include "qot/TDateTime.h"
#include "qot/net/Net.h"

namespace qoz::gut {

class RoomServerFramework : public SampleFramework, public com::kit::RoomsCallback {
 public:
  static constexpr const char* kExternalMsgsFile = "ExternalMsgs.cfg";
  static constexpr const char* kEloReportFile = "RoomElo.txt";
  static constexpr s32 kReloadMs = 5000;
  static constexpr s32 kReloadChecks = 10;
  // Games of the file taken at most, and messages of each list: a file is data from outside.
  static constexpr u32 kMaxGames = 256;
  static constexpr u32 kMaxRanges = 256;
  static constexpr u32 kMaxMessages = 256;
  static constexpr u32 kMaxMessageText = 1023;

  RoomServerFramework();
  ~RoomServerFramework() override;

  const char* QueryName() override { return "RoomServer"; }
  const char* QueryRequirements() override { return "None."; }
  const char* QueryFunction() override {
    return "Single instance cloud server that maintains connection counts\nUseful as a directory server to find other "
           "client instances.";
  }
  void Init(com::kit::RakPeer* peer, CRakNetServerModule* host) override;
  void Shutdown(com::kit::RakPeer* peer) override;
  void Update(com::kit::RakPeer* peer) override;
  void ProcessCommand(const char* text) override;
  const char* ConsoleCommands() const override { return "RoomElo<address>*"; }
  void DescribeWait(char* out, u32 size) const override;
  bool CanClose() override;

  void UsersChanged_Callback() override;
  void RoomsChanged_Callback() override;
  void PlayersChanged_Callback() override;

  // Reads the file when its stamp differs from the one stored.
  void LoadExternalMsgs();
  // The file's tree applied (the message lists cleared first by the caller); false, with nothing
  // applied, for a tree that is not a dictionary.
  bool ApplyExternalMsgs(const resLock& root);
  void SendEloReport(const char* text);
  com::kit::RoomsPlugin* GetPlugin() const { return mPlugin; }
  // The last mail command built (the password left out); "" before any.
  const char* GetLastMailCommand() const { return mLastMailCommand; }

 private:
  qot::TTimeOut mReloadTimeOut;
  qot::TDateTime mStamp;
  bool mHaveStamp = false;
  com::kit::RoomsPlugin* mPlugin = nullptr;
  com::kit::ProfanityFilter mProfanityFilter;
  char mLastMailCommand[4352] = {};
};

// The external mail tool's command line, into out: program, "-smtp" host, "-user", "-pass", "-from",
// "-t" destination, "-sub" "<environment>: <subject>", "-auth-login", "-M" "<body>" and, with an
// attachment, "-attach" "<path>". withPassword false writes "-pass ***" (what may be logged). Nothing
// (out empty, false) without a destination.
bool BuildMailCommand(const char* host, const char* user, const char* password, const char* origen, const char* subject,
                      const char* body, const char* destination, const char* attachment, bool withPassword, char* out,
                      u32 capacity);

}  // namespace qoz::gut
