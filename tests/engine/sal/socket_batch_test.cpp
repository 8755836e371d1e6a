// Batched datagram sends and receives on 127.0.0.1: whether the kernel segments a run or not, and
// whether it coalesces on receive or not, every datagram arrives alone, whole and in order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "sal/clock.h"
#include "sal/net/socket.h"

namespace {
using namespace qoz;
using namespace qoz::sal;

struct TPair {
  int from = SockOpen(SOCKET_KIND_UDP);
  int to = SockOpen(SOCKET_KIND_UDP);
  u32 loopback = 0;
  u16 port = 0;
  TPair() {
    ParseIPv4("127.0.0.1", &loopback);
    if (SockBind(to, loopback, 0)) port = HostToNet16(SockLocalPort(to));
    SetNonBlocking(to, true);
  }
  ~TPair() {
    SockClose(from);
    SockClose(to);
  }
};

// A run of equal datagrams, a shorter one closing it, a longer one that starts a new run, big
// datagrams and an empty one: the shapes a segmented send must cut correctly.
std::vector<std::vector<u8>> Datagrams() {
  std::vector<s32> sizes(70, 548);
  sizes.insert(sizes.end(), {116, 548, 548, 16, 16, 16, 60000, 1, 2000, 2000, 0, 5});
  std::vector<std::vector<u8>> out;
  for (size_t i = 0; i < sizes.size(); ++i) out.push_back(std::vector<u8>(size_t(sizes[i]), u8(i)));
  return out;
}

TEST(SocketBatch, EveryDatagramArrivesAloneWholeAndInOrder) {
  for (const bool segmented : {true, false}) {
    for (const bool coalesced : {true, false}) {
      SCOPED_TRACE(testing::Message() << "segmented " << segmented << ", coalesced " << coalesced);
      TPair pair;
      ASSERT_GE(pair.from, 0);
      ASSERT_NE(pair.port, 0);
      SetBufferSize(pair.to, 0, 1 << 20);
      SockSetCoalescedReceive(pair.to, coalesced);
      const auto sent = Datagrams();
      std::vector<TSockDatagram> batch;
      for (const auto& d : sent) batch.push_back(TSockDatagram{d.data(), s32(d.size()), pair.loopback, pair.port});
      bool segment = segmented;
      ASSERT_EQ(SockSendBatch(pair.from, batch.data(), s32(batch.size()), &segment), s32(batch.size()));

      constexpr int kSlots = 4, kSlotSize = 65535;
      std::vector<u8> buffer(size_t(kSlots) * kSlotSize);
      std::vector<std::vector<u8>> got;
      for (int tries = 0; tries < 1000 && got.size() < sent.size();) {
        TSockReceived r[kSlots];
        const int n = SockRecvBatch(pair.to, buffer.data(), kSlotSize, kSlots, r);
        if (n == kSockWouldBlock) {
          ++tries;
          SleepMs(1);
          continue;
        }
        ASSERT_GT(n, 0);
        for (int i = 0; i < n; ++i) {
          ASSERT_TRUE(r[i].length == 0 || r[i].segment > 0);
          EXPECT_EQ(r[i].address, pair.loopback);
          const u8* bytes = buffer.data() + size_t(i) * kSlotSize;
          if (r[i].length == 0) got.emplace_back();
          for (int at = 0; at < r[i].length; at += r[i].segment)
            got.emplace_back(bytes + at, bytes + at + std::min(r[i].segment, r[i].length - at));
        }
      }
      EXPECT_EQ(got, sent);
    }
  }
}

}  // namespace

// One readiness check over more descriptors than one system call takes, some numbered above 1024:
// exactly those with data or a hung-up peer are ready, skipped entries never are.
TEST(SocketBatch, ReadinessCheckSeesEveryDescriptorWithSomethingToRead) {
  constexpr int kPairs = 300;
  std::vector<int> ours, theirs;
  for (int i = 0; i < kPairs; ++i) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0) << i;
    ours.push_back(pair[0]);
    theirs.push_back(pair[1]);
  }
  // A high-numbered copy of the last one.
  const int high = ::fcntl(ours.back(), F_DUPFD, 1100);
  ASSERT_GE(high, 1100);
  ::close(ours.back());
  ours.back() = high;
  // Entries 255 and 256 (pairs 252 and 253) end the first call and start the second.
  const std::vector<int> withData = {0, 252, 253, 299};
  const int hungUp = 254;
  for (int i : withData) ASSERT_EQ(::write(theirs[size_t(i)], "x", 1), 1);
  ::close(theirs[size_t(hungUp)]);
  theirs[size_t(hungUp)] = -1;
  std::vector<TSockReadiness> entries;
  for (int i = 0; i < kPairs; ++i) {
    entries.push_back(TSockReadiness{ours[size_t(i)], 0});
    if (i % 100 == 0) entries.push_back(TSockReadiness{-1, 0});
  }
  EXPECT_EQ(SockCheckReadable(entries.data(), int(entries.size())), int(withData.size()) + 1);
  std::vector<int> ready;
  for (const TSockReadiness& e : entries) {
    if (e.fd < 0) EXPECT_EQ(e.ready, 0);
    if (!e.ready) continue;
    const auto at = std::find(ours.begin(), ours.end(), e.fd);
    ASSERT_NE(at, ours.end());
    ready.push_back(int(at - ours.begin()));
  }
  EXPECT_EQ(ready, (std::vector<int>{0, 252, 253, 254, 299}));
  for (int fd : ours) ::close(fd);
  for (int fd : theirs)
    if (fd >= 0) ::close(fd);
}
