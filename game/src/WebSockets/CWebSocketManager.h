#pragma once
// The WebSocket remote-control server through which a browser tool drives the running game. A
// listening TCP socket (127.0.0.1, port 5000 unless configured) and one accept thread that serves
// one client at a time: it answers the opening handshake of a client whose Origin is allowed and
// whose request carries the shared token ("?token=" in the request path), and reads its frames.
// Opening requests are read side by side with the client's frames, each within 5 s of its
// connection: one that never finishes holds only its own place, and the oldest unfinished one gives
// way when a newcomer finds every place taken. A client let in while another is served waits its turn.
// Each text the client sends arrives on the manager's channel, once a frame, as the dictionary of
// its JSON (TMsgWebSocketCommandReceived; a text that is not JSON arrives empty); every
// TMsgWebSocketSendCommand on the channel goes to the client as a JSON text frame.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "WebSockets/WebSocketMessages.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::game {

struct TWebSocketSettings {
  static constexpr u32 kMaxOrigins = 8;
  static constexpr u32 kTextSize = 128;

  // Dotted IPv4 text.
  char mBind[16] = "127.0.0.1";
  // 0: any free port (GetPort says which).
  u16 mPort = 5000;
  // The Origin values a client may come from: equal without regard to case, or one of them
  // followed by ":<port>".
  char mOrigins[kMaxOrigins][kTextSize] = {"http://localhost", "http://127.0.0.1"};
  u32 mOriginCount = 2;
  // Without a token no client is taken.
  char mToken[kTextSize] = {};

  bool AddOrigin(const char* origin);
  bool IsOriginAllowed(const char* origin) const;
};

class CWebSocketManager : public CWeakRefTarget {
 public:
  struct TPlatformData;

  struct TData {
    struct TOutgoingMessage {
      const u8* mAttachment = nullptr;
      u32 mAttachmentLength = 0;
      dtl::string mText;
    };

    // Texts taken from the accept thread, not yet delivered.
    dtl::vector<char*> mIncoming;
    dtl::vector<TOutgoingMessage> mOutgoing;
    // The command as JSON, then queued.
    bool OutgoingMessage(const res::CEditResRef& command);
  };

  // The largest frame the server sends.
  static constexpr u32 kMaxOutgoingFrame = 4u << 20;
  // Texts the accept thread holds for the main loop at most; past that it stops reading until the
  // main loop has taken them.
  static constexpr u32 kMaxPendingTexts = 256;
  // Opening requests read side by side at most; a newcomer past them makes the oldest unfinished
  // one give way.
  static constexpr u32 kMaxHandshakes = 16;

  CWebSocketManager();
  ~CWebSocketManager();
  CWebSocketManager(const CWebSocketManager&) = delete;
  CWebSocketManager& operator=(const CWebSocketManager&) = delete;

  // Before Init: where and whom to serve.
  void Configure(const TWebSocketSettings& settings) { mSettings = settings; }
  // Stores the channel (false when null), starts the server and listens for the commands to send;
  // a manager shut down before starts afresh.
  // A server that cannot start is reported and the game goes on without it (IsServing false).
  bool Init(CChannel* channel);
  // Every frame: delivers the texts received, then sends the commands queued.
  void Update(u32 elapsedMs);
  bool IsInitialised() const { return mData != nullptr; }
  bool IsServing() const { return mPlatform != nullptr; }
  // The port the server listens on; 0 when it does not.
  u16 GetPort() const;
  // Why the server did not start ("" when it did, or was never asked to).
  const char* GetStartError() const { return mStartError; }
  void Shutdown();

  void OnSendCommand(const TMsgWebSocketSendCommand* message);

  // Counters for whoever watches the server: clients served, refused handshakes, frames sent.
  u32 GetClientsServed() const;
  u32 GetRefusedCount() const;

 private:
  bool StartServer();
  void StopServer();
  void SendQueued();

  CChannel* mChannel = nullptr;
  TData* mData = nullptr;
  TPlatformData* mPlatform = nullptr;
  TWebSocketSettings mSettings;
  char mStartError[160] = {};
  // The frame being sent, reused from frame to frame.
  dtl::vector<u8> mFrame;
};

}  // namespace qoz::game
