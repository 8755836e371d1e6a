// A small program on the networking kit, started twice by the kit's program test: one run listens,
// the other connects to it on 127.0.0.1. It says what it saw, one line at a time.
//   kit_peer_probe listen [connection time-out ms]
//     prints "port N"; echoes every message back the way it came; ends on 21 or 22 (exit 0).
//   kit_peer_probe connect PORT close|stay
//     connects, pings the listener unconnected, sends ten reliable and ten unreliable messages and
//     waits for their echoes; then closes the connection (close) or stays connected until killed.
//   kit_peer_probe backup PORT TIMEOUT_MS
//     connects with that connection time-out, says "ready" and waits for SIGUSR1; then sends five
//     game-session messages, waits for the connection to be lost, and says what the backup of the
//     listener's GUID held and what a second take got.
//   kit_peer_probe stats-server MONITORS
//     listens with the statistics plug-in, answering the monitors of the list; prints "port N".
//   kit_peer_probe monitor PORT BIND_ADDRESS
//     connects from that address, asks for the statistics and says what came back, or "no answer".
// Every run ends by itself within 30 seconds (exit 1 when it did not get what it waited for).
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "com/kit/ControlMessages.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "com/kit/Statistics_Server.h"
#include "com/kit/Table.h"

using namespace qoz;
using namespace qoz::com::kit;

namespace {

constexpr u8 kReliable = ID_USER_PACKET_GAME_MSG;
constexpr u8 kUnreliable = ID_USER_PACKET_ENUM;

void Say(const char* format, const std::string& text) {
  std::printf(format, text.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

std::string Text(const Packet* p) { return std::string(reinterpret_cast<const char*>(p->data + 1), p->length - 1); }

bool Expired(const std::chrono::steady_clock::time_point& end) { return std::chrono::steady_clock::now() > end; }

int Listen(u32 timeoutMs) {
  RakPeer peer;
  SocketDescriptor d(0, "127.0.0.1");
  if (peer.Startup(4, &d, 1) != RAKNET_STARTED) {
    Say("start-up failed%s", "");
    return 1;
  }
  peer.SetMaximumIncomingConnections(4);
  if (timeoutMs) peer.SetTimeouts(timeoutMs, 0, 0);
  Say("port %s", std::to_string(peer.GetMyBoundAddress().port));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Expired(end)) {
    while (Packet* p = peer.Receive()) {
      const u8 id = p->data[0];
      if (id == ID_NEW_INCOMING_CONNECTION) {
        Say("incoming %s", p->guid.ToString());
      } else if (id == kReliable || id == kUnreliable) {
        Say(id == kReliable ? "reliable %s" : "unreliable %s", Text(p));
        peer.Send(reinterpret_cast<const char*>(p->data), p->length, HIGH_PRIORITY, id == kReliable ? RELIABLE_ORDERED : UNRELIABLE, 0,
                  AddressOrGUID(p->guid), false);
      } else if (id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST) {
        Say(id == ID_DISCONNECTION_NOTIFICATION ? "closed 21 %s" : "lost 22 %s", p->guid.ToString());
        peer.DeallocatePacket(p);
        peer.Shutdown(0);
        return 0;
      }
      peer.DeallocatePacket(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Say("nobody came%s", "");
  return 1;
}

int Join(u16 port, bool stay) {
  RakPeer peer;
  SocketDescriptor d(0, "127.0.0.1");
  if (peer.Startup(4, &d, 1) != RAKNET_STARTED || peer.Connect("127.0.0.1", port, nullptr, 0) != CONNECTION_ATTEMPT_STARTED) {
    Say("start-up failed%s", "");
    return 1;
  }
  RakNetGUID server;
  int reliable = 0, unreliable = 0;
  bool pong = false, sent = false, inOrder = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Expired(end)) {
    while (Packet* p = peer.Receive()) {
      const u8 id = p->data[0];
      if (id == ID_CONNECTION_REQUEST_ACCEPTED) {
        server = p->guid;
        Say("connected %s", server.ToString());
        peer.Ping("127.0.0.1", port, false);
        for (int k = 0; k < 10; ++k) {
          const std::string r = char(kReliable) + ("r" + std::to_string(k));
          const std::string u = char(kUnreliable) + ("u" + std::to_string(k));
          peer.Send(r.data(), u32(r.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(server), false);
          peer.Send(u.data(), u32(u.size()), HIGH_PRIORITY, UNRELIABLE, 0, AddressOrGUID(server), false);
        }
        sent = true;
      } else if (id == ID_CONNECTION_ATTEMPT_FAILED) {
        Say("connection failed%s", "");
        return 1;
      } else if (id == ID_UNCONNECTED_PONG && p->length == 18) {
        u64 time = 0;
        for (int k = 1; k <= 8; ++k) time = (time << 8) | p->data[k];
        pong = true;
        Say("pong %s ms", std::to_string(GetTime() - time));
      } else if (id == kReliable) {
        inOrder = inOrder && Text(p) == "r" + std::to_string(reliable);
        ++reliable;
      } else if (id == kUnreliable) {
        ++unreliable;
      }
      peer.DeallocatePacket(p);
    }
    if (sent && pong && reliable == 10) {
      Say("echoes %s", std::to_string(reliable) + " reliable" + (inOrder ? " in order" : " out of order") + ", " +
                           std::to_string(unreliable) + " unreliable");
      if (!stay) {
        peer.CloseConnection(AddressOrGUID(server), true);
        peer.Shutdown(300);
        Say("closed%s", "");
        return 0;
      }
      Say("staying%s", "");
      while (!Expired(end)) {
        while (Packet* p = peer.Receive()) peer.DeallocatePacket(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Say("no echoes%s", "");
  return 1;
}

std::atomic<bool> gGo{false};
void OnGo(int) { gGo = true; }

int Backup(u16 port, u32 timeoutMs) {
  signal(SIGUSR1, OnGo);
  RakPeer peer;
  SocketDescriptor d(0, "127.0.0.1");
  if (peer.Startup(4, &d, 1) != RAKNET_STARTED) {
    Say("start-up failed%s", "");
    return 1;
  }
  peer.SetTimeouts(timeoutMs, 0, 0);
  if (peer.Connect("127.0.0.1", port, nullptr, 0) != CONNECTION_ATTEMPT_STARTED) return 1;
  RakNetGUID server;
  bool sent = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Expired(end)) {
    while (Packet* p = peer.Receive()) {
      const u8 id = p->data[0];
      if (id == ID_CONNECTION_REQUEST_ACCEPTED) {
        server = p->guid;
        Say("ready %s", server.ToString());
      } else if (id == ID_CONNECTION_ATTEMPT_FAILED) {
        Say("connection failed%s", "");
        return 1;
      } else if (id == ID_CONNECTION_LOST) {
        Say("lost 22 %s", p->guid.ToString());
        peer.DeallocatePacket(p);
        CBackupMsgsNotSend out, again;
        peer.TakeBackupMsgs(server, &out);
        std::string texts;
        for (u32 k = 0; k < out.GetCount(); ++k) texts += " " + std::string(reinterpret_cast<const char*>(out.GetData(k)), out.GetLength(k));
        Say("backup %s", std::to_string(out.GetCount()) + ":" + texts);
        peer.TakeBackupMsgs(server, &again);
        Say("second take %s", std::to_string(again.GetCount()));
        peer.Shutdown(0);
        return 0;
      }
      peer.DeallocatePacket(p);
    }
    if (gGo && !sent && server.IsAssigned()) {
      for (int k = 0; k < 5; ++k) {
        const std::string m = char(kReliable) + ("b" + std::to_string(k));
        peer.Send(m.data(), u32(m.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(server), false);
      }
      sent = true;
      Say("sent five%s", "");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Say("not lost%s", "");
  return 1;
}

int StatsServer(const char* monitors) {
  RakPeer peer;
  Statistics_Server stats;
  SocketDescriptor d(0, "127.0.0.1");
  if (peer.Startup(8, &d, 1) != RAKNET_STARTED || !stats.SetMonitors(monitors)) {
    Say("start-up failed%s", "");
    return 1;
  }
  peer.SetMaximumIncomingConnections(8);
  peer.AttachPlugin(&stats);
  Say("port %s", std::to_string(peer.GetMyBoundAddress().port));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Expired(end)) {
    while (Packet* p = peer.Receive()) {
      if (p->data[0] == ID_NEW_INCOMING_CONNECTION) Say("incoming %s", p->systemAddress.ToString());
      peer.DeallocatePacket(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  peer.DetachPlugin(&stats);
  return 0;
}

int Monitor(u16 port, const char* bindAddress) {
  RakPeer peer;
  SocketDescriptor d(0, bindAddress);
  if (peer.Startup(1, &d, 1) != RAKNET_STARTED || peer.Connect("127.0.0.1", port, nullptr, 0) != CONNECTION_ATTEMPT_STARTED) {
    Say("start-up failed%s", "");
    return 1;
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool asked = false;
  while (!Expired(end)) {
    while (Packet* p = peer.Receive()) {
      const u8 id = p->data[0];
      if (id == ID_CONNECTION_REQUEST_ACCEPTED && !asked) {
        const char request = char(ID_GET_STATISTICS);
        peer.Send(&request, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(p->guid), false);
        asked = true;
        Say("asked from %s", peer.GetMyBoundAddress().ToString());
        // An answer comes at once or not at all.
        end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      } else if (id == ID_CONNECTION_ATTEMPT_FAILED) {
        Say("connection failed%s", "");
        return 1;
      } else if (id == ID_RESPONSE_STATISTICS) {
        Table table;
        if (!ReadStatisticsResponse(p->data, p->length, &table)) {
          Say("unreadable answer%s", "");
          return 1;
        }
        const Table::Row* row = table.GetRowByID(Statistics_Server::kRowId);
        const u32 host = table.ColumnIndex("hostname");
        Say("statistics %s", "columns=" + std::to_string(table.GetColumnCount()) + " hostname=" +
                                 (row && host != Table::kNoColumn ? row->cells[host].GetText() : "?"));
        peer.DeallocatePacket(p);
        peer.Shutdown(300);
        return 0;
      }
      peer.DeallocatePacket(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Say(asked ? "no answer%s" : "not connected%s", "");
  return asked ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "listen") == 0) return Listen(argc >= 3 ? u32(std::atoi(argv[2])) : 0);
  if (argc >= 4 && std::strcmp(argv[1], "connect") == 0) {
    const int port = std::atoi(argv[2]);
    if (port > 0 && port < 65536) return Join(u16(port), std::strcmp(argv[3], "stay") == 0);
  }
  if (argc >= 4 && std::strcmp(argv[1], "backup") == 0) {
    const int port = std::atoi(argv[2]);
    if (port > 0 && port < 65536) return Backup(u16(port), u32(std::atoi(argv[3])));
  }
  if (argc >= 3 && std::strcmp(argv[1], "stats-server") == 0) return StatsServer(argv[2]);
  if (argc >= 4 && std::strcmp(argv[1], "monitor") == 0) {
    const int port = std::atoi(argv[2]);
    if (port > 0 && port < 65536) return Monitor(u16(port), argv[3]);
  }
  std::fprintf(stderr,
               "usage: kit_peer_probe listen [timeout ms] | connect PORT close|stay | backup PORT TIMEOUT_MS |"
               " stats-server MONITORS | monitor PORT BIND_ADDRESS\n");
  return 2;
}
