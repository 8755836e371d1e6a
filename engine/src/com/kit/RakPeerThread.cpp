// The network thread: its loop, waiting on the sockets and the wake-up, and each pass's upkeep.
#include "com/kit/RakPeerData.h"

namespace qoz::com::kit {

void RakPeer::TData::Upkeep(Time now) {
  moreToSend = false;
  const u32 calls = receiveCalls.load(std::memory_order_relaxed);
  if (calls != receiveCallsSeen) {
    receiveCallsSeen = calls;
    appAlive = MonotonicMs();
  }
  const bool appAliveNow = MonotonicMs() - appAlive < kAppAliveMs;
  for (u32 k = 0; k < conns.size(); ++k) {
    TConn& c = conns[k];
    if (!c.used) continue;
    if (!c.incoming && !c.enetConnected) {
      if (c.refusedChecksum) {
        const SystemAddress address = c.address;
        Log("refused: the other side's checksum choice differs", address);
        if (c.peer) {
          c.peer->data = nullptr;
          enet_peer_reset(c.peer);
          c.peer = nullptr;
        }
        FreeConn(c);
        DeliverReport(ID_INCOMPATIBLE_PROTOCOL_VERSION, address, UNASSIGNED_RAKNET_GUID);
      } else if (now >= c.nextAttempt) {
        StartAttempt(c, now);
      }
      continue;
    }
    if (!c.guidReceived) {
      if (now - c.linked > RakPeer::kGuidTimeoutMs) {
        const bool outgoing = !c.incoming;
        const SystemAddress address = c.address;
        Problem("no GUID message in time", address, c.socket);
        if (c.peer) {
          c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
          enet_peer_disconnect(c.peer, ID_INCOMPATIBLE_PROTOCOL_VERSION);
          c.peer = nullptr;
        }
        FreeConn(c);
        if (outgoing) DeliverReport(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_RAKNET_GUID);
      }
      continue;
    }
    if (!c.peer) continue;
    while (!c.delayed.empty() && c.delayed.front().release <= now && c.enetQueued < kMaxEnetQueued) {
      TDelayed delayed = c.delayed.front();
      c.delayed.pop_front();
      if (enet_peer_send(c.peer, delayed.channel, delayed.packet) == 0) ++c.enetQueued;
      if (--delayed.packet->referenceCount == 0) enet_packet_destroy(delayed.packet);
    }
    // Due sends held back for room in ENet's queue: the next pass comes soon, without waiting for
    // an acknowledgement to wake the thread (spinning would only take the processor from others).
    if (!c.delayed.empty() && c.delayed.front().release <= now) moreToSend = true;
    if (appAliveNow && now >= c.nextNoThreadSend) {
      SendNoThreadMessage(c, now);
      c.nextNoThreadSend = now + kNoThreadSendMs;
    }
    // ENet notices a silent link only when a resend comes due; the connection time-out is counted
    // here from the last datagram heard, so that it holds to the millisecond tick.
    const enet_uint32 enetNow = enet_time_get();
    const bool silent = c.connectionMs && ENET_TIME_DIFFERENCE(enetNow, c.peer->lastReceiveTime) > c.connectionMs &&
                        ENET_TIME_LESS(c.peer->lastReceiveTime, enetNow);
    if (silent || (c.noThreadActive && c.noThreadMs && now - c.lastRemoteAlive > c.noThreadMs)) {
      const SystemAddress address = c.address;
      const RakNetGUID remote = c.guid;
      Log(silent ? "nothing heard within the connection time-out" : "remote application silent past the no-thread time-out", address);
      c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
      enet_peer_disconnect(c.peer, ID_CONNECTION_LOST);
      c.peer = nullptr;
      FreeConn(c);
      DeliverReport(ID_CONNECTION_LOST, address, remote);
      continue;
    }
    if (now - c.secondStart >= 1000) {
      const u32 lost = c.peer->packetsLost;
      // ENet restarts its count every few seconds.
      const u32 resentNow = lost >= c.lastPacketsLost ? lost - c.lastPacketsLost : lost;
      c.lastPacketsLost = lost;
      c.stats.packetsLostTotal += resentNow;
      const u32 mtu = c.peer->mtu ? c.peer->mtu : 1400;
      c.secondResent = resentNow * std::min<u32>(mtu, c.stats.messagesSentTotal ? c.stats.bytesSentTotal / c.stats.messagesSentTotal + 1 : mtu);
      c.stats.bytesResentTotal += c.secondResent;
      c.stats.bytesReceivedLastSecond = c.secondReceived;
      c.stats.bytesSentLastSecond = c.secondSent;
      c.stats.bytesResentLastSecond = c.secondResent;
      c.stats.maxBytesReceivedPerSecond = std::max(c.stats.maxBytesReceivedPerSecond, c.secondReceived);
      c.stats.maxBytesSentPerSecond = std::max(c.stats.maxBytesSentPerSecond, c.secondSent);
      c.stats.maxBytesResentPerSecond = std::max(c.stats.maxBytesResentPerSecond, c.secondResent);
      const u32 sentCount = c.peer->packetsSent;
      c.stats.packetLossLastSecond = sentCount ? std::min(1.0f, float(resentNow) / float(sentCount)) : 0.0f;
      c.secondReceived = c.secondSent = c.secondResent = 0;
      c.secondStart = now;
    }
  }
}

bool RakPeer::TData::Quiet() const {
  for (const TConn& c : conns)
    if (c.used) return false;
  for (const ENetHost* host : hosts)
    for (size_t p = 0; p < host->peerCount; ++p)
      if (host->peers[p].state != ENET_PEER_STATE_DISCONNECTED) return false;
  return true;
}

void RakPeer::TData::Run() {
  tServing = this;
  Time lastRefresh = 0;
  while (!stop.load()) {
    const Time now = GetTime();
    {
      std::lock_guard<std::mutex> hold(commandLock);
      working.swap(commands);
    }
    // Nothing connected or connecting, on the kit's side or ENet's: then only a datagram or a command
    // gives the thread work, and both wake it, so it waits longer than its sleep time between looks.
    bool quiet = true;
    for (TConn& c : conns) {
      if (c.used) quiet = false;
      if (!c.used || !c.peer) continue;
      u32 queued = 0;
      for (ENetListIterator it = enet_list_begin(&c.peer->outgoingCommands);
           it != enet_list_end(&c.peer->outgoingCommands) && queued < kMaxEnetQueued; it = enet_list_next(it))
        ++queued;
      c.enetQueued = queued;
    }
    staging = true;
    for (TCommand& command : working) HandleCommand(command, now);
    staging = false;
    working.clear();
    FlushStaged();
    // A sender that starts ENet's handshake and never finishes it would hold an ENet peer for
    // ENet's own time-out (half a minute): it gets the time a connection has to send its GUID.
    for (ENetHost* host : hosts)
      for (size_t p = 0; p < host->peerCount; ++p) {
        ENetPeer& peer = host->peers[p];
        if (peer.state != ENET_PEER_STATE_DISCONNECTED) quiet = false;
        if (peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT && peer.timeoutMaximum != RakPeer::kGuidTimeoutMs)
          enet_peer_timeout(&peer, 0, RakPeer::kGuidTimeoutMs, RakPeer::kGuidTimeoutMs);
      }
    Upkeep(now);
    // Servicing sends what the commands and the upkeep queued: ENet walks its whole outgoing queue
    // on every send, so nothing flushes it a second time.
    for (u32 s = 0; s < hosts.size(); ++s) {
      ENetEvent event;
      // A bounded number of events per pass keeps the commands flowing under a flood.
      for (u32 n = 0; n < 4096 && enet_host_service(hosts[s], &event, 0) > 0; ++n) HandleEvent(s, event, now);
    }
    FlushOutbox();
    // Connected systems first: what pingers are owed goes once their traffic is handled.
    SendPendingPongs();
    if (now - lastRefresh >= 100) {
      RefreshAll(now);
      lastRefresh = now;
    }
    // Sleep until a datagram, a command or the next tick.
    ENetSocketSet set;
    ENET_SOCKETSET_EMPTY(set);
    ENetSocket highest = wake;
    ENET_SOCKETSET_ADD(set, wake);
    for (ENetHost* host : hosts) {
      ENET_SOCKETSET_ADD(set, host->socket);
      highest = std::max(highest, host->socket);
    }
    // Asleep first, then the last look at the commands: a command pushed after the look sees the
    // flag and wakes the thread.
    // What this pass handled may have started a connection.
    if (quiet) quiet = Quiet();
    sleeping = true;
    bool pending;
    {
      std::lock_guard<std::mutex> hold(commandLock);
      pending = !commands.empty();
    }
    // Pings shed by the system wake nobody: while it sheds, the wait ends with the window.
    u32 waitMs = moreToSend ? 1 : quiet ? std::max<u32>(sleepMs.load(), kQuietSleepMs) : sleepMs.load();
    const u32 windowMs = RollPingWindow(MonotonicMs());
    if (pingShedShift) waitMs = std::min(waitMs, windowMs);
    if (!pending && enet_socketset_select(highest, &set, nullptr, waitMs) > 0 && ENET_SOCKETSET_CHECK(set, wake))
      sal::ClearWakeDescriptor(wake);
    sleeping = false;
  }
  FlushOutbox();
  // Shutting down: notices to every connected system, then a bounded wait for them to go.
  const Time start = GetTime();
  bool any = false;
  if (shutdownBlockMs) {
    for (TConn& c : conns)
      if (c.used && c.peer && c.enetConnected) {
        enet_peer_disconnect_later(c.peer, ID_DISCONNECTION_NOTIFICATION);
        c.peer->data = reinterpret_cast<void*>(uintptr_t(kRefused));
        any = true;
      }
    while (any && GetTime() - start < shutdownBlockMs) {
      any = false;
      for (ENetHost* host : hosts) {
        ENetEvent event;
        while (enet_host_service(host, &event, 1) > 0)
          if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        for (size_t p = 0; p < host->peerCount; ++p)
          if (host->peers[p].state != ENET_PEER_STATE_DISCONNECTED) any = true;
      }
    }
  }
  for (TConn& c : conns) {
    if (c.used) {
      if (c.peer) c.peer->data = nullptr;
      for (TDelayed& delayed : c.delayed)
        if (--delayed.packet->referenceCount == 0) enet_packet_destroy(delayed.packet);
      c.delayed.clear();
      for (Packet* early : c.early) std::free(early);
    }
    // The hosts are destroyed next, with what ENet still holds: nothing may call back into these.
    EndTrack(c.track, false);
    c = TConn();
  }
  for (TTrack* track : closing) EndTrack(track, false);
  closing.clear();
  tServing = nullptr;
}

}  // namespace qoz::com::kit
