// The peer, main thread side: start-up and shut-down, connecting, sending and receiving, the
// plug-ins, time-outs, kept messages, message names and ports.
#include "com/kit/RakPeerData.h"

#include <chrono>

namespace qoz::com::kit {

const RakNetGUID UNASSIGNED_RAKNET_GUID;

const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

Time GetTime() { return sal::GetTimeMs(); }

Time GetTimeMS() { return sal::GetTimeMs(); }

PluginInterface2::~PluginInterface2() {
  if (mPeer) mPeer->DetachPlugin(this);
}

u32 PluginInterface2::SendUnified(const BitStream* bs, PacketPriority priority, PacketReliability reliability,
                                  char orderingChannel, const AddressOrGUID& target, bool broadcast) {
  return mPeer ? mPeer->Send(bs, priority, reliability, orderingChannel, target, broadcast) : 0;
}

u32 PluginInterface2::SendUnified(const char* data, u32 length, PacketPriority priority, PacketReliability reliability,
                                  char orderingChannel, const AddressOrGUID& target, bool broadcast) {
  return mPeer ? mPeer->Send(data, length, priority, reliability, orderingChannel, target, broadcast) : 0;
}

RakPeer::RakPeer() : mData(new TData) { mData->owner = this; }

RakPeer::~RakPeer() {
  Shutdown(0);
  for (PluginInterface2* plugin : mData->plugins)
    if (plugin) plugin->mPeer = nullptr;
  delete mData;
}

RakPeer* RakPeer::GetInstance() { return new RakPeer; }

void RakPeer::DestroyInstance(RakPeer* peer) { delete peer; }

StartupResult RakPeer::Startup(bool scrambleMessages, bool checksumMessages, u32 maxConnections,
                               const SocketDescriptor* descriptors, u32 descriptorCount, s32 threadPriority) {
  (void)threadPriority;
  TData& d = *mData;
  if (d.active) return RAKNET_ALREADY_STARTED;
  if (!descriptors || descriptorCount == 0 || descriptorCount > kMaxSockets) return INVALID_SOCKET_DESCRIPTORS;
  if (maxConnections == 0 || maxConnections > kMaxConnections) return INVALID_MAX_CONNECTIONS;
  u64 guid = 0;
  if (!sal::GetSecureRandom(&guid, sizeof(guid))) return COULD_NOT_GENERATE_GUID;
  // All bits set is the unassigned GUID.
  if (guid == ~u64(0)) guid = 0;
  if (!EnetAcquire()) return STARTUP_OTHER_FAILURE;

  auto fail = [&](StartupResult code) {
    for (ENetHost* host : d.hosts) enet_host_destroy(host);
    d.hosts.clear();
    d.bound.clear();
    if (d.wake >= 0) sal::SockClose(d.wake);
    d.wake = -1;
    EnetRelease();
    return code;
  };
  for (u32 k = 0; k < descriptorCount; ++k) {
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = descriptors[k].port;
    if (descriptors[k].hostAddress[0]) {
      SystemAddress parsed;
      if (!parsed.FromString(descriptors[k].hostAddress)) return fail(SOCKET_FAILED_TO_BIND);
      address.host = ToNetworkOrder(parsed.address);
    }
    // ENet does not say why a host could not be made: a bind of our own first tells a port in use
    // from other failures.
    if (address.port) {
      ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
      if (probe == ENET_SOCKET_NULL) return fail(STARTUP_OTHER_FAILURE);
      const int bound = enet_socket_bind(probe, &address);
      const int error = errno;
      enet_socket_destroy(probe);
      if (bound < 0) return fail(error == EADDRINUSE ? SOCKET_PORT_ALREADY_IN_USE : SOCKET_FAILED_TO_BIND);
    }
    ENetHost* host = enet_host_create(&address, maxConnections + kSparePeers, kOrderingChannels, 0, 0);
    if (!host) return fail(address.port ? SOCKET_PORT_ALREADY_IN_USE : SOCKET_FAILED_TO_BIND);
    if (checksumMessages) host->checksum = enet_crc32;
    host->intercept = InterceptHook;
    // Every connection's acknowledgements may arrive while this thread is busy sending a pass's
    // burst; ENet's own buffer holds only a few hundred datagrams, and each one dropped stalls its
    // link until the resend. The system caps the size asked.
    const u64 receiveBuffer = std::clamp<u64>(u64(maxConnections) * kReceiveBufferPerConnection,
                                              ENET_HOST_RECEIVE_BUFFER_SIZE, kMaxReceiveBuffer);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, int(receiveBuffer));
    d.hosts.push_back(host);
    SystemAddress me = FromEnet(host->address);
    if (me.address == 0) me.address = 0x7F000001u;
    d.bound.push_back(me);
  }
  d.wake = sal::OpenWakeDescriptor();
  if (d.wake < 0) return fail(STARTUP_OTHER_FAILURE);

  d.socketPorts.clear();
  d.externalPorts.clear();
  for (const SystemAddress& me : d.bound) {
    d.socketPorts.push_back(me.port);
    d.externalPorts.push_back(0xFFFF);
  }
  d.guid = RakNetGUID(guid);
  d.scramble = scrambleMessages;
  d.checksum = checksumMessages;
  d.maxConnections = maxConnections;
  d.stop = false;
  d.appAlive = MonotonicMs();
  d.receiveCallsSeen = d.receiveCalls.load();
  {
    std::lock_guard<std::mutex> hold(d.viewLock);
    d.view.assign(std::max(maxConnections, kMinConnectionSlots), TView());
  }
  d.conns.assign(d.view.size(), TConn());
  d.active = true;
  d.thread = std::thread([&d] { d.Run(); });
  for (u32 k = 0; k < d.plugins.size(); ++k)
    if (d.plugins[k]) d.plugins[k]->OnRakPeerStartup();
  return RAKNET_STARTED;
}

bool RakPeer::IsActive() const { return mData->active; }

void RakPeer::Shutdown(u32 blockDurationMs, u8 orderingChannel, PacketPriority priority) {
  (void)orderingChannel, (void)priority;
  TData& d = *mData;
  if (!d.active) return;
  d.shutdownBlockMs = blockDurationMs;
  d.stop = true;
  d.Wake();
  if (d.thread.joinable()) d.thread.join();
  for (ENetHost* host : d.hosts) enet_host_destroy(host);
  d.hosts.clear();
  d.bound.clear();
  sal::SockClose(d.wake);
  d.wake = -1;
  {
    std::lock_guard<std::mutex> hold(d.commandLock);
    for (TCommand& c : d.commands)
      if (c.packet && c.packet->referenceCount == 0) enet_packet_destroy(c.packet);
    d.commands.clear();
  }
  {
    std::lock_guard<std::mutex> hold(d.incomingLock);
    for (Packet* p : d.incoming) std::free(p);
    d.incoming.clear();
    d.anyIncoming = false;
  }
  for (Packet* p : d.ready) std::free(p);
  d.ready.clear();
  d.waitingBytes = 0;
  {
    std::lock_guard<std::mutex> hold(d.viewLock);
    for (TView& v : d.view) v = TView();
  }
  d.active = false;
  EnetRelease();
  for (u32 k = 0; k < d.plugins.size(); ++k)
    if (d.plugins[k]) d.plugins[k]->OnRakPeerShutdown();
}

void RakPeer::SetMaximumIncomingConnections(u16 count) { mData->maxIncoming = count; }

u16 RakPeer::GetMaximumIncomingConnections() const { return u16(mData->maxIncoming.load()); }
void RakPeer::SetMaximumConnectionsPerAddress(u16 count) { mData->maxPerAddress = count; }
u16 RakPeer::GetMaximumConnectionsPerAddress() const { return u16(mData->maxPerAddress.load()); }

u32 RakPeer::GetMaximumNumberOfPeers() const { return mData->maxConnections; }

u16 RakPeer::NumberOfConnections() const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  u16 n = 0;
  for (const TView& v : mData->view)
    if (v.state == IS_CONNECTED) ++n;
  return n;
}

s32 RakPeer::TData::FindView(const AddressOrGUID& target) const {
  for (u32 k = 0; k < view.size(); ++k) {
    const TView& v = view[k];
    if (v.state == IS_NOT_CONNECTED) continue;
    if (target.rakNetGuid.IsAssigned() ? v.guid == target.rakNetGuid : v.address == target.systemAddress) return s32(k);
  }
  return -1;
}

void RakPeer::TData::Wake() { sal::RaiseWakeDescriptor(wake); }

void RakPeer::TData::Push(TCommand&& command) {
  {
    std::lock_guard<std::mutex> hold(commandLock);
    commands.push_back(std::move(command));
  }
  // One wake-up per sleep: the first command after the thread fell asleep sends it.
  if (tReceiving == this) wakeOwed = true;
  else if (sleeping.exchange(false)) Wake();
}

ConnectionAttemptResult RakPeer::Connect(const char* host, u16 remotePort, const char* passwordData, s32 passwordDataLength,
                                         const void* publicKey, u32 connectionSocketIndex, u32 sendConnectionAttemptCount,
                                         u32 timeBetweenSendConnectionAttemptsMS, Time timeoutTime) {
  (void)passwordData, (void)passwordDataLength;
  TData& d = *mData;
  if (!d.active || !host || !*host || remotePort == 0 || connectionSocketIndex >= d.hosts.size()) return INVALID_PARAMETER;
  if (publicKey) return SECURITY_INITIALIZATION_FAILED;
  SystemAddress target;
  if (!Resolve(host, remotePort, target)) return CANNOT_RESOLVE_DOMAIN_NAME;
  {
    std::lock_guard<std::mutex> hold(d.viewLock);
    const s32 k = d.FindView(target);
    if (k >= 0) return d.view[k].state == IS_CONNECTED ? ALREADY_CONNECTED_TO_ENDPOINT : CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS;
    // Claim the slot view now, so that a second Connect before the thread runs sees the attempt.
    for (u32 k2 = 0; k2 < d.view.size(); ++k2) {
      if (d.view[k2].state != IS_NOT_CONNECTED) continue;
      d.view[k2] = TView();
      d.view[k2].state = IS_PENDING;
      d.view[k2].address = target;
      TCommand command;
      command.kind = eCmd_Connect;
      command.target = AddressOrGUID(target);
      command.socket = connectionSocketIndex;
      command.a = sendConnectionAttemptCount ? sendConnectionAttemptCount : 1;
      command.b = timeBetweenSendConnectionAttemptsMS ? timeBetweenSendConnectionAttemptsMS : 500;
      command.c = u32(std::min<Time>(timeoutTime, 0xFFFFFFFFu));
      command.flag = true;
      command.slot = k2;
      d.Push(std::move(command));
      return CONNECTION_ATTEMPT_STARTED;
    }
  }
  // Every slot is in use: the attempt fails the ordinary way.
  d.DeliverReport(ID_CONNECTION_ATTEMPT_FAILED, target, UNASSIGNED_RAKNET_GUID);
  return CONNECTION_ATTEMPT_STARTED;
}

void RakPeer::CloseConnection(const AddressOrGUID& target, bool sendDisconnectionNotification, u8 orderingChannel,
                              PacketPriority priority) {
  (void)orderingChannel, (void)priority;
  TData& d = *mData;
  if (!d.active) return;
  SystemAddress address;
  RakNetGUID guid;
  bool wasConnected = false;
  {
    std::lock_guard<std::mutex> hold(d.viewLock);
    const s32 k = d.FindView(target);
    if (k < 0) return;
    wasConnected = d.view[k].state == IS_CONNECTED;
    d.view[k].state = sendDisconnectionNotification ? IS_DISCONNECTING : IS_SILENTLY_DISCONNECTING;
    address = d.view[k].address;
    guid = d.view[k].guid;
  }
  TCommand command;
  command.kind = eCmd_Close;
  command.target = target;
  command.flag = sendDisconnectionNotification;
  d.Push(std::move(command));
  if (wasConnected) {
    ++d.pluginPasses;
    for (u32 k = 0; k < d.plugins.size(); ++k)
      if (d.plugins[k]) d.plugins[k]->OnClosedConnection(address, guid, LCR_CLOSED_BY_USER);
    --d.pluginPasses;
    if (!d.pluginPasses) d.plugins.erase(std::remove(d.plugins.begin(), d.plugins.end(), nullptr), d.plugins.end());
  }
}

ConnectionState RakPeer::GetConnectionState(const AddressOrGUID& target) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(target);
  return k < 0 ? IS_NOT_CONNECTED : mData->view[k].state;
}

u32 RakPeer::Send(const BitStream* bs, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                  const AddressOrGUID& target, bool broadcast, u32 forceReceiptNumber) {
  if (!bs) return 0;
  return Send(reinterpret_cast<const char*>(bs->GetData()), bs->GetNumberOfBytesUsed(), priority, reliability, orderingChannel,
              target, broadcast, forceReceiptNumber);
}

u32 RakPeer::Send(const char* data, u32 length, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                  const AddressOrGUID& target, bool broadcast, u32 forceReceiptNumber) {
  TData& d = *mData;
  if (!d.active || !data || !length || u8(orderingChannel) >= kOrderingChannels || u32(reliability) >= NUMBER_OF_RELIABILITIES)
    return 0;
  {
    std::lock_guard<std::mutex> hold(d.viewLock);
    if (broadcast) {
      bool any = false;
      for (const TView& v : d.view) any = any || v.state == IS_CONNECTED;
      if (!any) return 0;
    } else {
      const s32 k = d.FindView(target);
      if (k < 0 || d.view[k].state != IS_CONNECTED) return 0;
    }
  }
  enet_uint32 flags = 0;
  if (reliability == UNRELIABLE) flags = ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  else if (reliability == UNRELIABLE_SEQUENCED) flags = ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  else flags = ENET_PACKET_FLAG_RELIABLE;
  ENetPacket* packet = enet_packet_create(data, length, flags);
  if (!packet) return 0;
  TCommand command;
  command.kind = eCmd_Send;
  command.target = target;
  command.flag = broadcast;
  command.channel = u8(orderingChannel);
  command.reliability = u32(reliability);
  command.a = u32(priority);
  command.packet = packet;
  d.Push(std::move(command));
  if (forceReceiptNumber) return forceReceiptNumber;
  u32 receipt = ++d.receipt;
  if (!receipt) receipt = ++d.receipt;
  return receipt;
}

Packet* RakPeer::AllocatePacket(u32 length) {
  // One block: the record, then its bytes.
  void* block = std::malloc(sizeof(Packet) + (length ? length : 1));
  if (!block) return nullptr;
  Packet* packet = new (block) Packet;
  packet->data = reinterpret_cast<u8*>(packet + 1);
  packet->length = length;
  packet->bitSize = length * 8;
  return packet;
}

void RakPeer::DeallocatePacket(Packet* packet) {
  if (!packet) return;
  u64 waiting = mData->waitingBytes.load();
  while (!mData->waitingBytes.compare_exchange_weak(waiting, waiting >= packet->length ? waiting - packet->length : 0)) {
  }
  std::free(packet);
}

void RakPeer::SetMaximumWaitingBytes(u64 bytes) { mData->maxWaitingBytes = bytes; }

void RakPeer::PushBackPacket(Packet* packet, bool pushAtHead) {
  if (!packet) return;
  TData& d = *mData;
  d.Tell([&](PluginInterface2* p) { p->OnPushBackPacket(packet->data, packet->length * 8, packet->systemAddress, d.Local(0)); });
  if (pushAtHead) d.ready.push_front(packet);
  else d.ready.push_back(packet);
}

bool RakPeer::WaitForPacket(u32 ms) {
  TData& d = *mData;
  if (!d.ready.empty()) return true;
  std::unique_lock<std::mutex> hold(d.incomingLock);
  return d.incomingArrived.wait_for(hold, std::chrono::milliseconds(ms), [&] { return !d.incoming.empty(); });
}

Packet* RakPeer::Receive() {
  TData& d = *mData;
  // Only this thread writes the count.
  d.receiveCalls.store(d.receiveCalls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  // However Receive ends, a plug-in's throw included, the outermost one of this peer pays the
  // wake-up its thread's commands owe.
  struct TReceiving {
    TData& d;
    TData* outer;
    explicit TReceiving(TData& data) : d(data), outer(tReceiving) { tReceiving = &d; }
    ~TReceiving() {
      tReceiving = outer;
      if (outer == &d || !d.wakeOwed) return;
      d.wakeOwed = false;
      if (d.sleeping.exchange(false)) d.Wake();
    }
  } receiving(d);
  ++d.pluginPasses;
  for (u32 k = 0; k < d.plugins.size(); ++k)
    if (d.plugins[k]) d.plugins[k]->Update();
  Packet* result = nullptr;
  while (!result) {
    if (d.ready.empty() && d.anyIncoming.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> hold(d.incomingLock);
      d.ready.swap(d.incoming);
      d.anyIncoming.store(false, std::memory_order_relaxed);
    }
    if (d.ready.empty()) break;
    Packet* packet = d.ready.front();
    d.ready.pop_front();
    const u8 id = packet->length ? packet->data[0] : 0xFF;
    if (packet->wasGeneratedLocally) {
      for (u32 k = 0; k < d.plugins.size(); ++k) {
        PluginInterface2* plugin = d.plugins[k];
        if (!plugin) continue;
        if (id == ID_CONNECTION_REQUEST_ACCEPTED || id == ID_NEW_INCOMING_CONNECTION)
          plugin->OnNewConnection(packet->systemAddress, packet->guid, id == ID_NEW_INCOMING_CONNECTION);
        else if (id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST)
          plugin->OnClosedConnection(packet->systemAddress, packet->guid,
                                     id == ID_CONNECTION_LOST ? LCR_CONNECTION_LOST : LCR_DISCONNECTION_NOTIFICATION);
        else if (id == ID_CONNECTION_ATTEMPT_FAILED || IsRefusalCode(id))
          plugin->OnFailedConnectionAttempt(packet, id == ID_CONNECTION_ATTEMPT_FAILED            ? FCAR_CONNECTION_ATTEMPT_FAILED
                                                    : id == ID_ALREADY_CONNECTED                   ? FCAR_ALREADY_CONNECTED
                                                    : id == ID_NO_FREE_INCOMING_CONNECTIONS        ? FCAR_NO_FREE_INCOMING_CONNECTIONS
                                                    : id == ID_INCOMPATIBLE_PROTOCOL_VERSION       ? FCAR_INCOMPATIBLE_PROTOCOL_VERSION
                                                                                                   : FCAR_OTHER_REFUSAL);
      }
    }
    result = packet;
    for (u32 k = 0; k < d.plugins.size() && result; ++k) {
      PluginInterface2* plugin = d.plugins[k];
      if (!plugin) continue;
      const PluginReceiveResult r = plugin->OnReceive(packet);
      if (r == RR_STOP_PROCESSING_AND_DEALLOCATE) {
        DeallocatePacket(packet);
        result = nullptr;
      } else if (r == RR_STOP_PROCESSING) {
        result = nullptr;
      }
    }
  }
  --d.pluginPasses;
  if (!d.pluginPasses) d.plugins.erase(std::remove(d.plugins.begin(), d.plugins.end(), nullptr), d.plugins.end());
  return result;
}

RakNetGUID RakPeer::GetMyGUID() const { return mData->guid; }

RakNetGUID RakPeer::GetGuidFromSystemAddress(const SystemAddress& address) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(AddressOrGUID(address));
  if (k < 0) return UNASSIGNED_RAKNET_GUID;
  RakNetGUID g = mData->view[k].guid;
  g.systemIndex = u16(k);
  return g;
}

SystemAddress RakPeer::GetSystemAddressFromGuid(const RakNetGUID& guid) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(AddressOrGUID(guid));
  if (k < 0) return UNASSIGNED_SYSTEM_ADDRESS;
  SystemAddress a = mData->view[k].address;
  a.systemIndex = u16(k);
  return a;
}

u32 RakPeer::GetSystemList(SystemAddress* addresses, RakNetGUID* guids, u32 capacity) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  u32 n = 0;
  for (u32 k = 0; k < mData->view.size() && n < capacity; ++k) {
    const TView& v = mData->view[k];
    if (v.state != IS_CONNECTED) continue;
    if (addresses) {
      addresses[n] = v.address;
      addresses[n].systemIndex = u16(k);
    }
    if (guids) {
      guids[n] = v.guid;
      guids[n].systemIndex = u16(k);
    }
    ++n;
  }
  return n;
}

SystemAddress RakPeer::GetMyBoundAddress(u32 socketIndex) const {
  return socketIndex < mData->bound.size() ? mData->bound[socketIndex] : UNASSIGNED_SYSTEM_ADDRESS;
}

u32 RakPeer::GetSocketCount() const { return u32(mData->bound.size()); }

void RakPeer::SetTimeouts(u32 connectionMs, u32 noThreadMs, u32 ackMs, const AddressOrGUID& target) {
  TData& d = *mData;
  if (target.IsUndefined()) {
    if (connectionMs) d.defConnectionMs = connectionMs;
    if (noThreadMs) d.defNoThreadMs = noThreadMs;
    if (ackMs) d.defAckMs = ackMs;
  }
  if (!d.active) return;
  TCommand command;
  command.kind = eCmd_Timeouts;
  command.target = target;
  command.a = connectionMs;
  command.b = noThreadMs;
  command.c = ackMs;
  d.Push(std::move(command));
}

void RakPeer::SetTimeoutTime(Time connectionMs, const SystemAddress& target) {
  SetTimeouts(u32(std::min<Time>(connectionMs, 0xFFFFFFFFu)), 0, 0,
              target.IsAssigned() ? AddressOrGUID(target) : AddressOrGUID());
}

Time RakPeer::GetTimeoutTime(const SystemAddress& target) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = target.IsAssigned() ? mData->FindView(AddressOrGUID(target)) : -1;
  return k < 0 ? mData->defConnectionMs.load() : mData->view[k].connectionMs;
}

Time RakPeer::GetNoThreadTimeout(const AddressOrGUID& target) const {
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = target.IsUndefined() ? -1 : mData->FindView(target);
  return k < 0 ? mData->defNoThreadMs.load() : mData->view[k].noThreadMs;
}

u32 RakPeer::GetDefaultNoThreadTimeout() const { return mData->defNoThreadMs; }

void RakPeer::SetNoThreadTimeoutActiveByDefault(bool active) { mData->defNoThreadActive = active; }

bool RakPeer::IsNoThreadTimeoutActiveByDefault() const { return mData->defNoThreadActive; }

void RakPeer::SetNoThreadTimeoutActive(const AddressOrGUID& target, bool active) {
  if (!mData->active) return;
  TCommand command;
  command.kind = eCmd_NoThreadActive;
  command.target = target;
  command.flag = active;
  mData->Push(std::move(command));
}

void RakPeer::SetThreadSleepTime(u32 ms) { mData->sleepMs = ms ? ms : 1; }

void RakPeer::SetLogLevel(s32 level) { mData->logLevel = level; }

s32 RakPeer::GetLogLevel() const { return mData->logLevel; }

void RakPeer::ApplyNetworkSimulator(float packetLoss, u16 minExtraPing, u16 extraPingVariance) {
  if (!(packetLoss >= 0)) packetLoss = 0;
  if (packetLoss > 1) packetLoss = 1;
  mData->simLoss = packetLoss;
  mData->simPing = minExtraPing;
  mData->simVariance = extraPingVariance;
}

bool RakPeer::IsNetworkSimulatorActive() const {
  return mData->simLoss.load() > 0 || mData->simPing.load() > 0 || mData->simVariance.load() > 0;
}

void RakPeer::AttachPlugin(PluginInterface2* plugin) {
  if (!plugin || plugin->mPeer) return;
  plugin->mPeer = this;
  mData->plugins.push_back(plugin);
  if (plugin->UsesReliabilityLayer()) {
    std::lock_guard<std::mutex> hold(mData->threadPluginLock);
    mData->threadPlugins.push_back(plugin);
    mData->threadPluginCount = u32(mData->threadPlugins.size());
  }
  plugin->OnAttach();
  if (mData->active) plugin->OnRakPeerStartup();
}

void RakPeer::DetachPlugin(PluginInterface2* plugin) {
  if (!plugin || plugin->mPeer != this) return;
  auto it = std::find(mData->plugins.begin(), mData->plugins.end(), plugin);
  if (it == mData->plugins.end()) return;
  // During a pass the entry is only cleared, so the pass neither skips nor repeats a plug-in.
  if (mData->pluginPasses) *it = nullptr;
  else mData->plugins.erase(it);
  {
    // Once this hold is taken no hook of the network thread runs in the plug-in, nor will.
    std::lock_guard<std::mutex> hold(mData->threadPluginLock);
    auto t = std::find(mData->threadPlugins.begin(), mData->threadPlugins.end(), plugin);
    if (t != mData->threadPlugins.end()) mData->threadPlugins.erase(t);
    mData->threadPluginCount = u32(mData->threadPlugins.size());
  }
  plugin->OnDetach();
  plugin->mPeer = nullptr;
}

namespace {
bool SendTimeOutMessage(RakPeer& peer, u8 id, const RakNetGUID& target, u32 first, u32 second) {
  BitStream bs;
  WriteSetTimeOut(id, first, second, &bs);
  return peer.Send(&bs, IMMEDIATE_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(target), false) != 0;
}
}  // namespace

bool RakPeer::SendSetTimeOut(const RakNetGUID& target, u32 first, u32 second) {
  return SendTimeOutMessage(*this, ID_SET_TIME_OUT, target, first, second);
}

bool RakPeer::SendSetTimeOutForAll(const RakNetGUID& target, u32 first, u32 second) {
  return SendTimeOutMessage(*this, ID_SET_TIME_OUT_FOR_ALL, target, first, second);
}

void RakPeer::DeleteBackupMsgs(const RakNetGUID& guid) {
  std::lock_guard<std::mutex> hold(mData->backupLock);
  mData->RemoveBackup(guid.g);
}

void RakPeer::TakeBackupMsgs(const RakNetGUID& guid, CBackupMsgsNotSend* out) {
  std::lock_guard<std::mutex> hold(mData->backupLock);
  mData->PurgeBackups(MonotonicMs());
  for (const TStoredBackup& stored : mData->backups)
    if (stored.backup->guid.g == guid.g) {
      if (out) out->CopyMsgs(*stored.backup);
      break;
    }
  mData->RemoveBackup(guid.g);
}

void RakPeer::SetBackupLimits(u32 bytesPerGuid, u32 msgsPerGuid, u64 bytesTotal, u32 lifetimeMs, u32 count) {
  if (count) mData->backupCount = count;
  if (bytesPerGuid) mData->backupBytesPerGuid = bytesPerGuid;
  if (msgsPerGuid) mData->backupMsgsPerGuid = msgsPerGuid;
  if (bytesTotal) mData->backupBytesTotal = bytesTotal;
  if (lifetimeMs) mData->backupLifetimeMs = lifetimeMs;
}

u32 RakPeer::GetBackupCount() const {
  std::lock_guard<std::mutex> hold(mData->backupLock);
  mData->PurgeBackups(MonotonicMs());
  return u32(mData->backups.size());
}

u64 RakPeer::GetBackupBytes() const {
  std::lock_guard<std::mutex> hold(mData->backupLock);
  mData->PurgeBackups(MonotonicMs());
  return mData->backupBytes;
}

void RakPeer::SetMsgIdName(s32 id, const char* name) {
  if (!name) return;
  std::lock_guard<std::mutex> hold(mData->nameLock);
  for (TIdTableData& entry : mData->names) {
    if (entry.id != id) continue;
    if (std::strcmp(entry.name, name) != 0) {
      char* copy = strdup(name);
      if (!copy) return;
      std::free(entry.name);
      entry.name = copy;
    }
    return;
  }
  char* copy = strdup(name);
  if (copy) mData->names.push_back({copy, id});
}

void RakPeer::GetMsgIdName(s32 id, char* buffer, u32 size) const {
  if (!buffer || !size) return;
  std::lock_guard<std::mutex> hold(mData->nameLock);
  for (const TIdTableData& entry : mData->names)
    if (entry.id == id) {
      const size_t length = std::strlen(entry.name);
      if (length + 1 <= size) std::memcpy(buffer, entry.name, length + 1);
      return;
    }
  std::snprintf(buffer, size, "MSGID_%d", id);
}

u16 RakPeer::GetSocketPort(u32 index) const { return index < mData->socketPorts.size() ? mData->socketPorts[index] : 0xFFFF; }

u32 RakPeer::GetSocketPortCount() const { return u32(mData->socketPorts.size()); }

u32 RakPeer::ChooseSocketIndex(u32 value) const {
  const u32 count = GetSocketPortCount();
  return count < 2 ? 0 : 1 + value % (count - 1);
}

u16 RakPeer::GetExternalPort(u32 index) const { return index < mData->externalPorts.size() ? mData->externalPorts[index] : 0xFFFF; }

u32 RakPeer::GetExternalPortCount() const { return u32(mData->externalPorts.size()); }

void RakPeer::SetExternalPort(u32 index, u16 port) {
  if (index < mData->externalPorts.size()) mData->externalPorts[index] = port;
}

u16 RakPeer::GetLocalPortFromGuid(const RakNetGUID& guid) const {
  if (!guid.IsAssigned()) return 0xFFFF;
  std::lock_guard<std::mutex> hold(mData->viewLock);
  const s32 k = mData->FindView(AddressOrGUID(guid));
  if (k < 0 || mData->view[k].state != IS_CONNECTED) return 0xFFFF;
  const u32 socket = mData->view[k].socket;
  return socket < mData->bound.size() ? mData->bound[socket].port : 0xFFFF;
}

}  // namespace qoz::com::kit
