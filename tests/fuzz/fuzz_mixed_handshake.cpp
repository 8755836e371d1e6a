// The mixed socket's handshake over what peers send. A talker waiting for the channel id (8 bytes
// over its datagram link) and a listener reading link numbers (4 bytes over each accepted datagram
// link, against the tokens it sent on accepted TCP links) read the input a piece at a time. The
// first byte picks the piece size and the talker's multicast option.
#include <cstdint>
#include <cstdlib>

#include "FuzzNetSocket.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"

using namespace qoz;
using namespace qoz::qot;

namespace {

qotNetSocket Fake(const uint8_t* data, size_t size, size_t piece, fuzz::CFuzzNetSocket** out = nullptr) {
  auto* socket = cfg::CreateObject<fuzz::CFuzzNetSocket>(0);
  socket->mData = data;
  socket->mSize = size;
  socket->mPiece = piece;
  if (out) *out = socket;
  return qotNetSocket(socket);
}

// Starts a mixed socket on the given links and state through Adopt, which runs its task.
qotNetSocket Start(const qotNetSocket& tcp, const qotNetSocket& datagram, s32 state, s32 option) {
  qotNetSocket source(cfg::CreateObject<CNetSocketMIX>(0));
  qotNetSocket target(cfg::CreateObject<CNetSocketMIX>(0));
  auto* from = static_cast<CNetSocketMIX*>(source.Get());
  auto* mix = static_cast<CNetSocketMIX*>(target.Get());
  from->mTcp = tcp;
  from->mDatagram = datagram;
  from->mState = state;
  from->mHandshake = CNetSocketMIX::eHandshake_Running;
  mix->mOpen = 1;
  mix->mMultiCastOption = option;
  mix->mTimeOut.Start(CNetSocketMIX::kHandshakeMs, CNetSocketMIX::kHandshakeChecks);
  mix->Adopt(from);
  return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartNetRuntime();
  if (size < 1 || size > 4096) return 0;
  const size_t piece = size_t(data[0] & 0x3F) + 1;
  const s32 option = (data[0] >> 6) & 1;
  ++data, --size;

  {
    fuzz::CFuzzNetSocket* channel = nullptr;
    qotNetSocket talker = Start(Fake(nullptr, 0, 1), Fake(data, size, piece, &channel), eNetSocket_WaitingChannel, option);
    for (int round = 0; round < 64; ++round) {
      channel->mLimit = channel->mAt + piece < size ? channel->mAt + piece : size;
      CQueueManager::Update(GetQueueManager());
      if (talker.GetState() != eNetSocket_WaitingChannel) break;
    }
    talker.Get()->Close();
  }
  {
    qotNetSocket listener = Start(Fake(nullptr, 0, 1), Fake(nullptr, 0, 1), eNetSocket_Ready, 0);
    auto* mix = static_cast<CNetSocketMIX*>(listener.Get());
    // A few TCP links that are sent tokens, and datagram links that each bring a slice of the input.
    dtl::vector<fuzz::CFuzzNetSocket*> links;
    for (int i = 0; i < 3; ++i) mix->mAcceptedTcp.push_back(CNetSocketMIX::TAccepted{Fake(nullptr, 0, 1), 0, -1, sal::GetTickMs()});
    const size_t slice = size / 4 + 1;
    for (size_t at = 0; at < size; at += slice) {
      fuzz::CFuzzNetSocket* link = nullptr;
      const size_t n = size - at < slice ? size - at : slice;
      mix->mAcceptedDatagram.push_back(CNetSocketMIX::TAccepted{Fake(data + at, n, piece, &link), 0, -1, sal::GetTickMs()});
      links.push_back(link);
    }
    for (int round = 0; round < 16; ++round) {
      for (fuzz::CFuzzNetSocket* link : links) link->mLimit = link->mAt + piece < link->mSize ? link->mAt + piece : link->mSize;
      CQueueManager::Update(GetQueueManager());
    }
    for (const CNetSocketMIX::TAccepted& a : mix->mAcceptedDatagram)
      if (a.mState != 0 && a.mState != 1 && a.mState != 3) abort();
    listener.Get()->Close();
  }
  return 0;
}
