#include "com/kit/TwoWayAuthentication.h"

#include <cstring>

#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakString.h"
#include "sal/net/signature.h"

namespace qoz::com::kit {
namespace {

enum : u8 { kStepChallenge = 1, kStepAnswer = 2, kStepProof = 3, kStepOutcome = 4, kStepNotReady = 5 };

bool IsMadeHere(u8 id) {
  return (id >= ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_SUCCESS &&
          id <= ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_TIMEOUT) ||
         id == ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_FAILURE_NOT_READY ||
         id == ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE_NOT_READY;
}

}  // namespace

bool TwoWayAuthentication::Proof(const std::string& password, char role, const u8* challengerNonce,
                                 const u8* answerNonce, const RakNetGUID& challenger, const RakNetGUID& challenged,
                                 const std::string& identifier, u8* out) {
  u8 message[1 + 2 * kNonceBytes + 16 + kMaxIdentifierChars];
  u32 n = 0;
  message[n++] = u8(role);
  std::memcpy(message + n, challengerNonce, kNonceBytes);
  n += kNonceBytes;
  std::memcpy(message + n, answerNonce, kNonceBytes);
  n += kNonceBytes;
  for (u32 i = 0; i < 8; ++i) message[n++] = u8(challenger.g >> (8 * i));
  for (u32 i = 0; i < 8; ++i) message[n++] = u8(challenged.g >> (8 * i));
  const u32 idLength = identifier.size() < kMaxIdentifierChars ? u32(identifier.size()) : kMaxIdentifierChars;
  std::memcpy(message + n, identifier.data(), idLength);
  n += idLength;
  return sal::HmacSha256(password.data(), u32(password.size()), message, n, out);
}

bool TwoWayAuthentication::AddPassword(const std::string& identifier, const std::string& password) {
  if (identifier.empty() || password.empty() || identifier.size() > kMaxIdentifierChars) return false;
  mPasswords[identifier] = password;
  return true;
}

void TwoWayAuthentication::ClearPasswords() { mPasswords.clear(); }

void TwoWayAuthentication::Clear() {
  mOutgoing.clear();
  mIncoming.clear();
}

void TwoWayAuthentication::Push(u8 id, const RakNetGUID& guid, const SystemAddress& address) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer) return;
  Packet* packet = RakPeer::AllocatePacket(1);
  if (!packet) return;
  packet->data[0] = id;
  packet->guid = guid;
  packet->systemAddress = address;
  packet->wasGeneratedLocally = true;
  peer->PushBackPacket(packet, false);
}

void TwoWayAuthentication::Send(const BitStream& bs, const RakNetGUID& target) {
  SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

bool TwoWayAuthentication::Challenge(const std::string& identifier, const RakNetGUID& remote) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !mPasswords.count(identifier) || !peer->IsConnected(remote)) return false;
  TOutgoing out;
  out.identifier = identifier;
  out.address = peer->GetSystemAddressFromGuid(remote);
  if (!sal::RandomBytes(out.nonce, kNonceBytes)) return false;
  out.started = GetTimeMS();
  BitStream bs;
  bs.Write(u8(ID_TWO_WAY_AUTHENTICATION_NEGOTIATION));
  bs.Write(u8(kStepChallenge));
  RakString(identifier.c_str()).Serialize(&bs);
  bs.Write(reinterpret_cast<const char*>(out.nonce), kNonceBytes);
  mOutgoing[remote.g] = out;
  Send(bs, remote);
  return true;
}

void TwoWayAuthentication::OnNegotiation(Packet* packet) {
  RakPeer* peer = GetRakPeerInterface();
  BitStream bs(packet->data + 1, packet->length - 1, false);
  u8 step = 0;
  if (!bs.Read(step)) return;
  const RakNetGUID self = peer->GetMyGUID();
  const RakNetGUID remote = packet->guid;
  switch (step) {
    case kStepChallenge: {
      RakString identifier;
      u8 theirs[kNonceBytes];
      if (!identifier.Deserialize(&bs) || !bs.Read(reinterpret_cast<char*>(theirs), kNonceBytes)) return;
      BitStream out;
      out.Write(u8(ID_TWO_WAY_AUTHENTICATION_NEGOTIATION));
      if (!mAnswering) {
        out.Write(u8(kStepNotReady));
        Send(out, remote);
        Push(ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_FAILURE_NOT_READY, remote, packet->systemAddress);
        return;
      }
      const std::string id = identifier.C_String();
      auto password = mPasswords.find(id);
      if (password == mPasswords.end()) {
        out.Write(u8(kStepOutcome));
        out.Write(u8(0));
        Send(out, remote);
        Push(ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_FAILURE, remote, packet->systemAddress);
        return;
      }
      if (!mIncoming.count(remote.g) && mIncoming.size() >= kMaxPending) return;
      TIncoming in;
      in.identifier = id;
      in.address = packet->systemAddress;
      std::memcpy(in.challengerNonce, theirs, kNonceBytes);
      u8 proof[kProofBytes];
      if (!sal::RandomBytes(in.nonce, kNonceBytes) ||
          !Proof(password->second, 'R', in.challengerNonce, in.nonce, remote, self, id, proof))
        return;
      in.started = GetTimeMS();
      mIncoming[remote.g] = in;
      out.Write(u8(kStepAnswer));
      out.Write(reinterpret_cast<const char*>(in.nonce), kNonceBytes);
      out.Write(reinterpret_cast<const char*>(proof), kProofBytes);
      Send(out, remote);
      return;
    }
    case kStepAnswer: {
      auto it = mOutgoing.find(remote.g);
      if (it == mOutgoing.end() || it->second.proved) return;
      u8 nonce[kNonceBytes], proof[kProofBytes], expected[kProofBytes];
      if (!bs.Read(reinterpret_cast<char*>(nonce), kNonceBytes) || !bs.Read(reinterpret_cast<char*>(proof), kProofBytes))
        return;
      TOutgoing& out = it->second;
      auto password = mPasswords.find(out.identifier);
      const bool good = password != mPasswords.end() &&
                        Proof(password->second, 'R', out.nonce, nonce, self, remote, out.identifier, expected) &&
                        sal::SameBytes(proof, expected, kProofBytes);
      if (!good) {
        const SystemAddress address = out.address;
        mOutgoing.erase(it);
        Push(ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE, remote, address);
        return;
      }
      u8 mine[kProofBytes];
      if (!Proof(password->second, 'C', out.nonce, nonce, self, remote, out.identifier, mine)) return;
      out.proved = true;
      BitStream reply;
      reply.Write(u8(ID_TWO_WAY_AUTHENTICATION_NEGOTIATION));
      reply.Write(u8(kStepProof));
      reply.Write(reinterpret_cast<const char*>(mine), kProofBytes);
      Send(reply, remote);
      return;
    }
    case kStepProof: {
      auto it = mIncoming.find(remote.g);
      if (it == mIncoming.end()) return;
      u8 proof[kProofBytes], expected[kProofBytes];
      if (!bs.Read(reinterpret_cast<char*>(proof), kProofBytes)) return;
      const TIncoming in = it->second;
      mIncoming.erase(it);
      auto password = mPasswords.find(in.identifier);
      const bool good = password != mPasswords.end() &&
                        Proof(password->second, 'C', in.challengerNonce, in.nonce, remote, self, in.identifier,
                              expected) &&
                        sal::SameBytes(proof, expected, kProofBytes);
      BitStream reply;
      reply.Write(u8(ID_TWO_WAY_AUTHENTICATION_NEGOTIATION));
      reply.Write(u8(kStepOutcome));
      reply.Write(u8(good ? 1 : 0));
      Send(reply, remote);
      Push(good ? ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_SUCCESS : ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_FAILURE,
           remote, in.address);
      return;
    }
    case kStepOutcome: {
      auto it = mOutgoing.find(remote.g);
      u8 accepted = 0;
      if (it == mOutgoing.end() || !bs.Read(accepted)) return;
      // An acceptance counts only after the other side's own proof was checked here.
      const bool good = accepted == 1 && it->second.proved;
      const SystemAddress address = it->second.address;
      mOutgoing.erase(it);
      Push(good ? ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_SUCCESS : ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE,
           remote, address);
      return;
    }
    case kStepNotReady: {
      auto it = mOutgoing.find(remote.g);
      if (it == mOutgoing.end()) return;
      const SystemAddress address = it->second.address;
      mOutgoing.erase(it);
      Push(ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE_NOT_READY, remote, address);
      return;
    }
    default:
      return;
  }
}

PluginReceiveResult TwoWayAuthentication::OnReceive(Packet* packet) {
  if (!packet->length) return RR_CONTINUE_PROCESSING;
  const u8 id = packet->data[0];
  if (IsMadeHere(id)) return packet->wasGeneratedLocally ? RR_CONTINUE_PROCESSING : RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (id != ID_TWO_WAY_AUTHENTICATION_NEGOTIATION || packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  OnNegotiation(packet);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void TwoWayAuthentication::Update() {
  const u64 now = GetTimeMS();
  for (auto it = mOutgoing.begin(); it != mOutgoing.end();) {
    if (now - it->second.started <= kTimeoutMs) {
      ++it;
      continue;
    }
    const RakNetGUID guid(it->first);
    const SystemAddress address = it->second.address;
    it = mOutgoing.erase(it);
    Push(ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_TIMEOUT, guid, address);
  }
  for (auto it = mIncoming.begin(); it != mIncoming.end();)
    it = now - it->second.started > kTimeoutMs ? mIncoming.erase(it) : std::next(it);
}

void TwoWayAuthentication::OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) {
  (void)address, (void)reason;
  mOutgoing.erase(guid.g);
  mIncoming.erase(guid.g);
}

}  // namespace qoz::com::kit
