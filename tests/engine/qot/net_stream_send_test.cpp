// An unbuffered engine TCP socket whose stream takes a message only in part: what the caller is
// told must keep the stream whole, so that a caller repeating what was refused never cuts a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/NetPumpTest.h"
#include "qot/net/qotNetSocket.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

struct TAccepted {
  std::vector<qotNetSocket> sockets;
  void On(qotNetSocket&, qotNetSocket& other, qotNetSocket::EResult r, unsigned) {
    if (r == qotNetSocket::eResult_Accepted) sockets.push_back(other);
  }
};

using NetStreamSendTest = test::NetPumpTest;

TEST_F(NetStreamSendTest, AMessageTheStreamTookInPartIsFinishedBeforeTheNextOne) {
  TAccepted accepted;
  qotNetSocket listener, talker;
  ASSERT_TRUE(listener.CreateTcp("", 0, 0, {&accepted, &TAccepted::On}, {&accepted, &TAccepted::On}, false));
  ASSERT_TRUE(talker.CreateTcp("127.0.0.1", listener.GetPort(), 1, {}, {}, false));
  ASSERT_TRUE(Pump([&] { return talker.GetState() == eNetSocket_Ready && !accepted.sockets.empty(); }));
  const qotNetSocket server = accepted.sockets[0];
  ASSERT_TRUE(Pump([&] { return server.GetState() == eNetSocket_Ready; }));
  // Small kernel buffers, so that 64 KiB messages go in pieces.
  talker.SetBufferSize(1, 0, 4096);
  server.SetBufferSize(1, 1, 4096);

  constexpr int kMessages = 256;
  constexpr int kSize = 64 * 1024;
  std::vector<u8> expected;
  std::vector<u8> received;
  std::vector<u8> message(kSize);
  std::vector<u8> in(256 * 1024);
  int refused = 0;
  const auto drain = [&] {
    for (s32 n; (n = server.Receive(0, in.data(), s32(in.size()))) > 0;) received.insert(received.end(), in.begin(), in.begin() + n);
  };
  for (int k = 0, rounds = 0; k < kMessages && rounds < 20000; ++rounds) {
    for (int j = 0; j < kSize; ++j) message[j] = u8(k * 31 + j * 7 + (j >> 8));
    const s32 answer = talker.Send(message.data(), kSize, 0);
    // Whole or not at all, as far as the caller can tell.
    ASSERT_TRUE(answer == kSize || answer == -1) << answer;
    if (answer == kSize) {
      expected.insert(expected.end(), message.begin(), message.end());
      ++k;
    } else {
      // The reader catches up only once the writer is refused, so the stream runs full.
      ++refused;
      Pump([] { return false; }, 1);
      drain();
    }
  }
  ASSERT_EQ(expected.size(), size_t(kMessages) * kSize);
  ASSERT_TRUE(Pump([&] {
    drain();
    return received.size() >= expected.size();
  }));
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), received.begin()));
  EXPECT_GT(refused, 0);
}

}  // namespace
