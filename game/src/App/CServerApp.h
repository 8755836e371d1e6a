#pragma once
// The application of a server run (-server): the game framework without its window, its graphics and
// the game's flow. Its configuration's "ActiveSets" loads the server modules (the sample
// data/server/RoomServer.cfg loads "MultiserverTestModule", which starts the room server); a run in
// which no room server started is a failed start. The run ends when "CLOSE" is broadcast to the
// console listeners (the room server does it once every framework can close after "SHUTDOWN").
#include "gut/CGameApp.h"

namespace qoz::game {

class CServerApp : public CGameApp {
 public:
  explicit CServerApp(const qot::io::CFileId& configFile);
  ~CServerApp() override;
  bool Init() override;
  void Shutdown() override;
  // A pending sleep, while the room server has nothing to do, becomes a wait for its next packet:
  // at most kIdleWaitMs while any system is connected (the rooms' passes and the frameworks' timers
  // keep their pace), kUnconnectedWaitMs while none is.
  bool Update() override;
  static constexpr u32 kIdleWaitMs = 10;
  static constexpr u32 kUnconnectedWaitMs = 100;

  static void SetServerMode(bool server);
  static bool IsServerMode();

 private:
  void OnConsoleCommand(const char* text);
  bool mListening = false;
};

}  // namespace qoz::game
