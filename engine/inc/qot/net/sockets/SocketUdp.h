#pragma once
// Reliable datagram sockets: connections with acknowledgements, retransmission, ordering and
// splitting over plain datagrams. A listener owns the port and makes one accepted socket per peer;
// a talker connects to a listener.
#include "qot/dtl/vector.h"
#include "qot/net/sockets/ISocket.h"

namespace qoz::sal {

class ISocketUdpImp;
class CNetPacket;
class CNetRecvBufferUdp;
class CSocketUdpListener;

enum EUdpPacketType : u32 {
  UDP_PACKET_DATA = 1,
  UDP_PACKET_ACK = 2,
  UDP_PACKET_CONNECT = 3,
  UDP_PACKET_ACCEPT = 4,
  UDP_PACKET_DISCONNECT = 5,
};

enum EUdpFlags : u32 { UDP_FLAG_UNRELIABLE = 1, UDP_FLAG_FIRST_PIECE = 2, UDP_FLAG_LATER_PIECE = 4 };

// Every datagram's 16-byte header: four little-endian words.
struct TUdpHeader {
  static constexpr s32 kSize = 16;
  u32 mFlags = 0;
  u32 mType = 0;
  u32 mSequence = 0xFFFFFFFFu;
  u32 mValue = 1;

  void Write(u8* out) const;
  // False for fewer than 16 bytes.
  bool Read(const u8* bytes, s32 length);
};

// Limits on what a peer can make this side hold.
struct TUdpLimits {
  // Accepted sockets a listener keeps at once; further connect requests are dropped.
  u32 mMaxClients = 256;
  // Receive-window slots: how far ahead of the next expected packet a peer may send, and so the
  // most pieces one message can have (65,536 pieces of 532 bytes: 34 MB).
  u32 mMaxWindow = 65536;
  // Datagram bytes one link holds for ordering and delivery, and all links together; a link that
  // would pass either is dropped. One link's bound takes the longest message the window allows.
  u64 mMaxLinkBytes = 40ull << 20;
  u64 mMaxTotalBytes = 256ull << 20;
  // Links a listener keeps before the engine pairs them with their stream (mixed sockets only):
  // they are counted apart from the clients, the oldest goes when a new one finds no room, and
  // each goes when it is not paired within the time.
  u32 mMaxUnpaired = 64;
  u32 mUnpairedMs = 10000;
};
// Datagram bytes every receive window holds at this moment.
u64 GetUdpHeldBytes();
TUdpLimits& GetUdpLimits();

enum EUdpState : s32 { UDP_STATE_CLOSED = 0, UDP_STATE_FAILED = 1, UDP_STATE_CLOSING = 2, UDP_STATE_REMOTE_CLOSED = 3, UDP_STATE_CONNECTED = 4 };

struct TInfoSend {
  u8* mBytes = nullptr;
  s32 mLength = 0;
  u32 mType = 0;
  u32 mSequence = 0;
  TNetAddress mTo;
  qot::TTimeOut mTimeOut;
  s32 mCount = 0;
};

class CNetSendQueueUdp {
 public:
  static constexpr s32 kPieceSize = 532;
  static constexpr s32 kRetransmitMs = 800;
  static constexpr s32 kRetransmitChecks = 20;
  static constexpr s32 kMaxRetransmits = 40;

  CNetSendQueueUdp() = default;
  ~CNetSendQueueUdp() { Clear(); }
  CNetSendQueueUdp(const CNetSendQueueUdp&) = delete;
  CNetSendQueueUdp& operator=(const CNetSendQueueUdp&) = delete;

  void Wire(ISocketUdpImp* imp, salNetStats* stats) { mImp = imp, mStats = stats; }
  // One message, split into pieces when reliable and 532 bytes or longer. The sum of the pieces'
  // results.
  s32 SendMessage(const TUdpHeader& header, const void* data, s32 length, const TNetAddress& to);
  // True when an entry ran out of retransmissions.
  bool Retransmit();
  void Acknowledge(u32 sequence);
  void Clear();
  bool IsEmpty() const { return mQueue.empty(); }
  u32 GetCount() const { return mQueue.size(); }
  u32 GetNextSequence() const { return mNextSequence; }
  void SetOptions(u8 first, u8 second) { mOptions[0] = first, mOptions[1] = second; }

 private:
  s32 SendPacket(const TUdpHeader& header, const void* data, s32 length, const TNetAddress& to, u32 value, u32 bits);

  ISocketUdpImp* mImp = nullptr;
  salNetStats* mStats = nullptr;
  u32 mNextSequence = 0;
  u8 mOptions[2] = {255, 255};
  dtl::vector<TInfoSend*> mQueue;
};

class CNetRecvWindowUdp {
 public:
  static constexpr u32 kInitialSlots = 1000;

  CNetRecvWindowUdp();
  ~CNetRecvWindowUdp();
  CNetRecvWindowUdp(const CNetRecvWindowUdp&) = delete;
  CNetRecvWindowUdp& operator=(const CNetRecvWindowUdp&) = delete;

  void Wire(u32* bytesReceived) { mBytesReceived = bytesReceived; }
  // False when the packet lies beyond the window's limit: it is dropped and must not be
  // acknowledged, so the peer sends it again later. Duplicates answer true.
  bool Insert(CNetPacket* packet);
  // The control packet waiting at the front (removed from the window), or null.
  bool TakeControl(u32& type);
  s32 Receive(void* buffer, s32 length);
  s32 GetAvailable() const;
  // Forgets what waits for ordering; with keepDelivered, what is already in order stays for the
  // owner to read (a closed connection still hands over what it received).
  void Clear(bool keepDelivered = false);
  void SetOptions(u8 first, u8 second) { mOptions[0] = first, mOptions[1] = second; }
  u32 GetSize() const { return mSize; }
  u32 GetNextExpected() const { return mNextExpected; }
  // Datagram bytes held in the slots and the delivery queue.
  u64 GetHeldBytes() const { return mHeld; }
  // A packet came that would have passed the bound on held bytes: the link must be dropped.
  bool HasOverflowed() const { return mOverflow; }

 private:
  void Deliver();
  bool Grow(u32 offset);
  // Keeps the link's and the global count of held bytes.
  void Hold(s64 bytes);

  dtl::CRefPtr<CNetPacket>* mSlots = nullptr;
  u32 mRead = 0;
  u32 mSize = 0;
  u32 mNextExpected = 0;
  // Pieces of the front message found present (from the front on) by earlier deliveries: they stay
  // until delivered, so the next look starts past them instead of at the front.
  u32 mPiecesPresent = 0;
  u32* mBytesReceived = nullptr;
  u8 mOptions[2] = {255, 255};
  CNetRecvBufferUdp* mDelivery = nullptr;
  u64 mHeld = 0;
  bool mOverflow = false;
};

// Listener and talker.
class CSocketUdp : public ISocket {
 public:
  // Without an implementation, the datagram socket of the platform.
  explicit CSocketUdp(ISocketUdpImp* imp);
  ~CSocketUdp() override;
  void Close() override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 ignored, s32 which, s32 bytes) override;
  bool IsOpen() override;
  s32 ReceiveFrom(void*, s32, char*, s32, u16*) override { return 0; }

  virtual s32 Appended0() { return 0; }
  virtual void SetRemoteAddress(u32 address, u16 port) { (void)address, (void)port; }
  virtual TNetAddress ResolveAddress(const HashStringNS& host, u32 port);

  ISocketUdpImp* GetImp() const { return mImp; }
  s32 GetState() const { return mState; }
  int GetReadDescriptor() override;

 protected:
  ISocketUdpImp* mImp;
  s32 mState = UDP_STATE_CONNECTED;
  u8 mRemoteClosed = 0;
};

class CSocketUdpAccepted;

class CSocketUdpListener : public CSocketUdp {
 public:
  struct TUdpClient {
    CSocketUdpAccepted* mSocket = nullptr;
    u32 mAddress = 0;
    u16 mPort = 0;
    // Engine clock when the connect request came; whether the engine paired the link.
    u64 mSince = 0;
    u8 mPaired = 1;
  };

  explicit CSocketUdpListener(ISocketUdpImp* imp = nullptr);
  ~CSocketUdpListener() override;
  bool Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) override;
  s32 Update() override;
  s32 Send(const void*, s32, u32) override { return 0; }
  s32 GetAvailable() override { return 0; }
  s32 Disconnect(s32 reason) override {
    mState = reason;
    return 1;
  }
  bool KeepWhileClosing() override { return true; }
  bool IsCloseFinished() override;
  s32 Receive(void*, s32) override { return 0; }
  void SetOptions(u8 first, u8 second) override;

  u32 GetClientCount() const { return mClients.size(); }
  u32 GetUnpairedCount() const;
  void RemoveClient(CSocketUdpAccepted* socket);
  // The engine pairs each accepted link with a stream of its own: until it has, a link is held
  // only a short time (see TUdpLimits).
  void RequirePairing() { mRequirePairing = 1; }
  void MarkPaired(CSocketUdpAccepted* socket);

 private:
  void Route(CNetPacket* packet);
  // Drops unpaired links past their time; with room wanted, also the oldest when none is left.
  void ExpireUnpaired(bool makeRoom);
  dtl::vector<TUdpClient> mClients;
  u8 mRequirePairing = 0;
};

class CSocketUdpTalker : public CSocketUdp {
 public:
  static constexpr s32 kConnectTimeOutMs = 5000;

  explicit CSocketUdpTalker(ISocketUdpImp* imp = nullptr);
  ~CSocketUdpTalker() override;
  bool Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) override;
  s32 Update() override;
  s32 Send(const void* data, s32 length, u32 unreliable) override;
  s32 GetAvailable() override;
  s32 Disconnect(s32 reason) override;
  bool KeepWhileClosing() override { return false; }
  bool IsCloseFinished() override;
  s32 Receive(void* buffer, s32 length) override;
  void SetOptions(u8 first, u8 second) override;
  void SetRemoteAddress(u32 address, u16 port) override;
  virtual s32 SendMessage(const TUdpHeader& header, const void* data, s32 length, const TNetAddress& to);

  const TNetAddress& GetServerAddress() const { return mServer; }
  const CNetSendQueueUdp& GetSendQueue() const { return mSendQueue; }
  const CNetRecvWindowUdp& GetWindow() const { return mWindow; }

 private:
  bool ConnectStep();
  void SendConnectRequest();
  void Reset();
  // One datagram from the transport.
  void Handle(CNetPacket* packet);

  TNetAddress mServer;
  CNetSendQueueUdp mSendQueue;
  CNetRecvWindowUdp mWindow;
  s32 mHostCursor = -1;
  qot::TTimeOut mConnectTimeOut;
  u8 mConnecting = 0;
  u32 mLookup = 0;
};

class CSocketUdpAccepted : public ISocket {
 public:
  CSocketUdpAccepted(CSocketUdpListener* listener, u32 address, u16 port);
  ~CSocketUdpAccepted() override;
  bool Open(const HashStringNS&, u32, s32, const TSocketListener&) override { return true; }
  void Close() override;
  s32 Update() override;
  s32 Send(const void* data, s32 length, u32 unreliable) override;
  s32 GetAvailable() override;
  s32 Disconnect(s32 reason) override;
  bool KeepWhileClosing() override { return false; }
  bool IsCloseFinished() override;
  bool IsOpen() override { return true; }
  s32 Receive(void* buffer, s32 length) override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 ignored, s32 which, s32 bytes) override;

  virtual s32 SendMessage(const TUdpHeader& header, const void* data, s32 length, const TNetAddress& to);
  virtual void HandlePacket(CNetPacket* packet);
  virtual s32 Appended0() { return 0; }
  virtual void SetPeerAddress(u32 address, u16 port);

  // The listener went away first: nothing can be sent any more.
  void DetachListener();
  // Dropped by its listener (held too long unpaired): closed as after a failure.
  void Expire();
  s32 GetState() const { return mState; }
  const TNetAddress& GetPeer() const { return mPeer; }
  TNetAddress GetPeerAddress() const override { return mPeer; }

 private:
  TNetAddress mPeer;
  CSocketUdpListener* mListenerSocket;
  CNetSendQueueUdp mSendQueue;
  CNetRecvWindowUdp mWindow;
  s32 mState = UDP_STATE_CONNECTED;
  u8 mRemoteClosed = 0;
  u8 mInClientList = 1;
};

}  // namespace qoz::sal
