#pragma once
// The program's own host of the WebSocket remote-control server, for as long as no tools module
// owns it: started by the option "-websocket <port>" or the configuration's "WebSocket" dictionary
// ("Enabled", "Port", "Bind", "Origins", "Token"), on the channel "ToolsChannel". Without a
// configured token it makes one per run and writes it to a file of the save folder that only the
// user can read. A command that arrives is reported and answered that nothing serves it yet.
#include "Game/CChannel.h"
#include "WebSockets/CWebSocketManager.h"
#include "res/resLock.h"

namespace qoz::game {

class CWebSocketHost : public CWeakRefTarget {
 public:
  // What the host reports: a line of text, and whether it is an error.
  using TReportSink = void (*)(const char* text, bool error);

  CWebSocketHost() = default;
  ~CWebSocketHost();
  CWebSocketHost(const CWebSocketHost&) = delete;
  CWebSocketHost& operator=(const CWebSocketHost&) = delete;

  // The settings from the configuration's "WebSocket" dictionary and the option's port (-1: no
  // option). False (with the reason) for a value that cannot be used; wanted tells whether the
  // server is asked for at all.
  static bool ReadSettings(const resLock& config, int optionPort, TWebSocketSettings& out, bool& wanted, char* reason,
                           u32 reasonSize);

  // True when the server listens; the reports say where, or why not. From then on a per-frame
  // process of the scheduler updates the manager.
  bool Start(const TWebSocketSettings& settings, TReportSink sink);
  void Update(u32 elapsedMs);
  void Stop();
  bool IsStarted() const { return mManager.IsInitialised() && mChannel; }
  CWebSocketManager& GetManager() { return mManager; }
  const char* GetTokenFile() const { return mTokenFile; }

  void OnCommandReceived(const TMsgWebSocketCommandReceived* message);

 private:
  void Report(bool error, const char* format, ...) __attribute__((format(printf, 3, 4)));

  CWebSocketManager mManager;
  CChannel* mChannel = nullptr;
  bool mOwnChannel = false;
  TReportSink mSink = nullptr;
  int mProcess = -1;
  char mTokenFile[512] = {};
};

}  // namespace qoz::game
