#pragma once
// Two-way authentication: two systems that hold the same password under the same identifier prove
// it to each other without sending it. The challenger sends a fresh nonce; the other side answers
// with a nonce of its own and a proof over both nonces and both GUIDs; the challenger checks it and
// sends its own proof; the other side checks that and tells the outcome. A proof names both GUIDs, so
// a third system cannot pass one side's proof on to the other.
//
// Outcomes reach the application as packets the plug-in makes (never taken from the network: a remote
// packet with one of these ids is dropped), each with the other system's GUID and address:
//   107 incoming challenge success  the challenger proved the password to this side
//   108 outgoing challenge success  the challenged side proved it, and took this side's proof
//   109 incoming challenge failure  the challenger's proof was wrong
//   110 outgoing challenge failure  the challenged side's proof was wrong, or it refused ours
//   111 outgoing challenge time-out no outcome within kTimeoutMs
//   139 / 140                       this side / the other side does not answer challenges now
//
// Wire, behind [u8 106]: 1 [string identifier][16 nonce]; 2 [16 nonce][32 proof]; 3 [32 proof];
// 4 [u8 1 accepted or 0]; 5 (not answering now).
//
// What a remote makes this side hold: one answer in progress per GUID, kMaxPending in all, each
// forgotten after kTimeoutMs.
#include <map>
#include <string>

#include "com/kit/RakPeer.h"

namespace qoz::com::kit {

class TwoWayAuthentication : public PluginInterface2 {
 public:
  static constexpr const char* kName = "TwoWayAuthentication";
  static constexpr u32 kNonceBytes = 16;
  static constexpr u32 kProofBytes = 32;
  static constexpr u32 kTimeoutMs = 10000;
  static constexpr u32 kMaxPending = 256;
  static constexpr u32 kMaxIdentifierChars = 64;

  const char* GetName() const { return kName; }

  // False for an empty identifier or password, or an identifier past kMaxIdentifierChars.
  bool AddPassword(const std::string& identifier, const std::string& password);
  void ClearPasswords();
  // Challenges a connected system; false when it is not connected or the identifier has no password.
  // A challenge in progress toward the same system is replaced.
  bool Challenge(const std::string& identifier, const RakNetGUID& remote);
  // While off, challenges are answered "not ready" (140 there, 139 here).
  void SetAnswering(bool on) { mAnswering = on; }
  bool IsAnswering() const { return mAnswering; }
  // Forgets every exchange in progress.
  void Clear();
  u32 GetPendingCount() const { return u32(mOutgoing.size() + mIncoming.size()); }

  PluginReceiveResult OnReceive(Packet* packet) override;
  void Update() override;
  void OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) override;
  void OnRakPeerShutdown() override { Clear(); }

  // The proof a side sends: role 'R' for the challenged side, 'C' for the challenger.
  static bool Proof(const std::string& password, char role, const u8* challengerNonce, const u8* answerNonce,
                    const RakNetGUID& challenger, const RakNetGUID& challenged, const std::string& identifier,
                    u8* out);

 private:
  struct TOutgoing {
    std::string identifier;
    SystemAddress address;
    u8 nonce[kNonceBytes] = {};
    u64 started = 0;
    // Our proof was sent: waiting for the outcome.
    bool proved = false;
  };
  struct TIncoming {
    std::string identifier;
    SystemAddress address;
    u8 challengerNonce[kNonceBytes] = {};
    u8 nonce[kNonceBytes] = {};
    u64 started = 0;
  };
  void Push(u8 id, const RakNetGUID& guid, const SystemAddress& address);
  void Send(const BitStream& bs, const RakNetGUID& target);
  void OnNegotiation(Packet* packet);

  std::map<std::string, std::string> mPasswords;
  std::map<u64, TOutgoing> mOutgoing;
  std::map<u64, TIncoming> mIncoming;
  bool mAnswering = true;
};

}  // namespace qoz::com::kit
