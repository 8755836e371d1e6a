#pragma once
// How the program hosts its WebSocket remote-control server (the tools module serves it): the
// settings of the configuration's "WebSocket" dictionary ("Enabled", "Port", "Bind", "Origins",
// "Token") and of the option "-websocket <port>", and the token of a run without a configured one,
// made from the system's random source and written to a file of the save folder that only the user
// can read.
#include "WebSockets/CWebSocketManager.h"
#include "res/resLock.h"

namespace qoz::game {

class CWebSocketHost {
 public:
  static constexpr const char* kTokenFileName = "websocket_token";
  // Bytes of randomness in a token made for one run (twice as many hexadecimal digits).
  static constexpr u32 kTokenBytes = 24;

  CWebSocketHost() = delete;

  // The settings from the configuration's "WebSocket" dictionary and the option's port (-1: no
  // option). False (with the reason) for a value that cannot be used; wanted tells whether the
  // server is asked for by the option or "Enabled".
  static bool ReadSettings(const resLock& config, int optionPort, TWebSocketSettings& out, bool& wanted, char* reason,
                           u32 reasonSize);

  // Settings without a token get one for this run (made true); settings with one are left alone.
  // False, with the reason, when there is no random source.
  static bool MakeRunToken(TWebSocketSettings& settings, bool& made, char* reason, u32 reasonSize);
  // The run's token as the save folder's kTokenFileName (its path into file), which only the user
  // can read. Written once the server listens: a run whose server cannot start (another run holds
  // the port) leaves that run's file alone. False, with the reason, when it cannot be written.
  static bool WriteRunToken(const char* token, char* file, u32 fileSize, char* reason, u32 reasonSize);
};

}  // namespace qoz::game
