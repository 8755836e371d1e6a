// Clients' bytes as a direct listener reads them, with its state: the listener serves through a
// listening object whose clients are fake sockets, takes their "AskLocalBroadcastingEnabled" and
// relays what they send with the relay flag to the others that asked for broadcasts.
//
// Input: byte 0 picks the piece size; then records [what][length][bytes]: what & 3 names one of
// three clients; bit 2 set closes that client (the listening object reports it) instead of
// appending the bytes to what that client sends; bit 3 connects it again when it was closed.
// The clients' streams are fed a piece at a time, in turn.
#include <cstdint>

#include "FuzzNetSocket.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnectionDirect.h"
#include "qot/net/CNetListener.h"

using namespace qoz;

namespace {

constexpr int kClients = 3;

using TApplication = fuzz::TFuzzNetApp;

struct TClient {
  dtl::vector<u8> bytes;
  fuzz::CFuzzNetSocket* fake = nullptr;
  qotNetSocket socket;
};

void Connect(qot::CNetListener& listening, TClient& client) {
  client.fake = cfg::CreateObject<fuzz::CFuzzNetSocket>(0);
  if (!client.fake) return;
  client.socket = qotNetSocket(client.fake);
  client.fake->mData = client.bytes.data();
  client.fake->mSize = client.bytes.size();
  client.fake->mAt = client.fake->mLimit = client.bytes.size();
  if (listening.mListener) listening.mListener(listening, client.socket, qot::CNetListener::eResult_ClientConnected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartNetRuntime();
  if (size < 1 || size > (1u << 16)) return 0;
  qot::SetMaxNetFrameLength(1u << 16);
  const size_t piece = size_t(data[0] & 0x3F) + 1;

  TApplication app;
  qot::CNetListener* made = cfg::CreateObject<qot::CNetListener>(0);
  if (!made) return 0;
  dtl::CRefPtr<qot::CNetListener> listening(made);
  auto* server = cfg::CreateObject<qot::CNetConnectionListener>(0);
  qotNetConnection connection(server);
  if (!server->ListenWith(listening, {&app, &TApplication::OnResult})) return 0;
  qotNetSocket none;
  listening->mListener(*listening, none, qot::CNetListener::eResult_Listening);
  // A name the clients can relay, after the listener's own.
  server->mRegistry.FindMsg(HashStringNS("App"), nullptr, qot::kNetMsgVariable);

  TClient clients[kClients];
  for (TClient& client : clients) client.bytes.reserve(u32(size));
  for (TClient& client : clients) Connect(*listening, client);

  // Each record's bytes arrive on their turn; closes and reconnections happen as they come.
  for (size_t at = 1; at + 2 <= size && connection.IsValid();) {
    const u8 what = data[at];
    const size_t length = data[at + 1];
    at += 2;
    TClient& client = clients[(what & 3) % kClients];
    if (what & 4) {
      if (client.fake && !client.fake->mClosed) {
        client.fake->mClosed = true;
        qotNetSocket closed = client.socket;
        listening->mListener(*listening, closed, qot::CNetListener::eResult_ClientClosed);
      } else if (what & 8) {
        client.bytes.clear();
        Connect(*listening, client);
      }
      continue;
    }
    const size_t n = length < size - at ? length : size - at;
    // The stream's storage was reserved whole, so the socket's view of it stays valid.
    for (size_t i = 0; i < n; ++i) client.bytes.push_back(data[at + i]);
    at += n;
    if (!client.fake) continue;
    client.fake->mSize = client.bytes.size();
    client.fake->mPiece = piece;
    // The socket reports synchronously: the listener and its clients react within Feed.
    while (client.fake->Feed()) {
    }
  }
  for (int i = 0; i < 4; ++i) qot::CQueueManager::Update(qot::GetQueueManager());
  for (TClient& client : clients) {
    if (client.fake && !client.fake->mClosed) client.fake->Report(qotNetSocket::eResult_Closed, unsigned(-1));
    client.socket = qotNetSocket();
  }
  connection.Reset();
  listening.reset();
  for (int i = 0; i < 2; ++i) qot::CQueueManager::Update(qot::GetQueueManager());
  return 0;
}
