// The networking-kit back end's developer aids: the extra columns of the multiplayer developer
// screen's connection table (one row for the back end's link to its room server, one for each session
// player), and the packet log's column that names the session message inside each logged packet.
#include <cstdio>

#include "Multiplayer/CMultiplayer_RakNet.h"
#include "com/game_session/SessionFrame.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "com/rooms/RoomsRecords.h"
#include "com/rooms/RoomsWire.h"

namespace qoz::com {

using namespace kit;

namespace {

enum EDebugColumn : s32 { eSL = 0, eNatResult, eConexionType, eMyPort, eDir, eAddress, eColumnCount };
constexpr const char* kColumnNames[eColumnCount] = {"SL", "NAT RESULT", "CONEXION TYPE", "MY PORT", "DIR", "ADDRESS"};
constexpr s32 kColumnWidths[eColumnCount] = {20, 75, 75, 50, 30, 180};
constexpr s32 kOtherColumnWidth = 50;
constexpr u32 kNameBytes = 256;

// The name of the message a session frame carries: false when the frame has no readable header or
// names no message.
bool FrameName(const u8* frame, u32 length, const RakPeer* peer, char (&name)[kNameBytes]) {
  name[0] = 0;
  TSessionMsgHeader header;
  if (length > kMaxSessionFrameBytes || !ReadSessionMsgHeader(frame, length, header) || header.mId == 0xFFFF) return false;
  if (peer) peer->GetMsgIdName(header.mId, name, kNameBytes);
  else std::snprintf(name, kNameBytes, "MSGID_%d", header.mId);
  return name[0] != 0;
}

}  // namespace

const char* CMultiplayer_RakNet::GetNatTypeName(s32 type) {
  static const char* const kNames[] = {"None",    "Full cone",   "Address restricted", "Port restricted", "Symmetric",
                                       "Unknown", "In Progress", "Supports UPNP",      "NAT_TYPE_COUNT"};
  return type >= 0 && type < s32(sizeof(kNames) / sizeof(kNames[0])) ? kNames[type]
                                                                     : "Error, unknown enum in NATTypeDetectionResult";
}

const char* CMultiplayer_RakNet::GetDebugColumnName(s32 column) const {
  return column >= 0 && column < eColumnCount ? kColumnNames[column] : nullptr;
}

s32 CMultiplayer_RakNet::GetDebugColumnWidth(s32 column) const {
  return column >= 0 && column < eColumnCount ? kColumnWidths[column] : kOtherColumnWidth;
}

const char* CMultiplayer_RakNet::GetDebugRowText(const qotNetInt64& player, s32 number, s32 column) const {
  (void)number;
  const auto* session = static_cast<const CGameSession_RakNet*>(mSession.Get());
  const CGameSession_RakNet::TInfoExtraInfoRakNet* record =
      player.IsValid() && session ? session->GetKitRecord(player) : nullptr;
  return GetDebugCell(player, record, column);
}

const char* CMultiplayer_RakNet::GetDebugCell(const qotNetInt64& row,
                                              const CGameSession_RakNet::TInfoExtraInfoRakNet* record,
                                              s32 column) const {
  char* out = mDebugCell;
  const u32 size = kDebugCellBytes;
  out[0] = 0;
  const bool own = !row.IsValid();
  // Another player's row (and the local player's own) reads the player's kit record.
  if (!own && !record) return out;
  const bool local = !own && mPeer && row.GetValue() == mPeer->GetMyGUID().g;
  switch (column) {
    case eSL:
      if (!own) std::snprintf(out, size, "%d", s32(record->mMemberIndex));
      break;
    case eNatResult:
      std::snprintf(out, size, "%s", GetNatTypeName(own ? mNatType : record->mNatType));
      break;
    case eConexionType:
      if (own) {
        if (mPeer && mServerAddress.IsAssigned() && mPeer->GetConnectionScrambling(AddressOrGUID(mServerAddress)))
          std::snprintf(out, size, "*");
      } else if (!local) {
        // A link state past the known ones reads as the table's own unknown, not as state 0's name.
        std::snprintf(out, size, "%s%s",
                      record->mLink <= CGameSession_RakNet::eLink_Reconnecting
                          ? CGameSession_RakNet::GetLinkStateName(record->mLink)
                          : "UNKNOW",
                      record->mScramble ? "*" : " ");
      }
      break;
    case eMyPort: {
      if (!mPeer || local) break;
      const u16 port = mPeer->GetLocalPortFromGuid(own ? mServerGuid : record->mGuid);
      if (port == 0xFFFF) break;
      if (own) {
        std::snprintf(out, size, "%d", s32(port));
        break;
      }
      // The socket the member index picks; a member index past the sockets picks none.
      const u32 socket = u32(record->mMemberIndex) + 1;
      if (socket < mPeer->GetSocketPortCount())
        std::snprintf(out, size, "%d %d", s32(port), s32(mPeer->GetSocketPort(socket)));
      else
        std::snprintf(out, size, "%d", s32(port));
      break;
    }
    case eDir:
      if (!own && !local) std::snprintf(out, size, "%s", record->mListener ? "  <<----" : "  ---->>");
      break;
    case eAddress: {
      if (local) break;
      char address[64];
      if (own) {
        (mRooms ? mRooms->GetServerAddress() : mServerAddress).ToString(true, address, sizeof(address), '|');
        std::snprintf(out, size, "%s Zone(%d)", address, mZone);
      } else {
        record->mAddress.ToString(true, address, sizeof(address), '|');
        std::snprintf(out, size, "%s", address);
      }
      break;
    }
    default:
      break;
  }
  return out;
}

void CMultiplayer_RakNet::PacketLogColumn(const u8* data, u32 length, char* out, u32 capacity) {
  raknet_backend::PacketLogColumn(data, length, mLogSession.load(std::memory_order_relaxed), mPeer, out, capacity);
}

namespace raknet_backend {

void PacketLogColumn(const u8* data, u32 length, bool session, const RakPeer* peer, char* out, u32 capacity) {
  if (!out || !capacity) return;
  out[0] = 0;
  if (!data || !length) return;
  char name[kNameBytes];
  if (data[0] == ID_USER_PACKET_GAME_MSG) {
    if (!session) return;
    if (FrameName(data + 1, length - 1, peer, name)) std::snprintf(out, capacity, "%s;", name);
    else std::snprintf(out, capacity, "ERROR;");
    return;
  }
  if (data[0] != ID_ROOMS_EXECUTE_FUNC || length < 2) return;
  const u8 code = data[1];
  const char* operation = RoomsOperationName(code);
  if (code != RPO_BITSTREAM && code != RPN_BITSTREAM_NOTIFICATION) {
    std::snprintf(out, capacity, "%s;", operation);
    return;
  }
  if (!session) {
    std::snprintf(out, capacity, "%s;NOGAMESESSION", operation);
    return;
  }
  // The relayed record read as the rooms plug-in reads it, then its frame as the session does.
  BitStream bs(data + 1, length - 1, false);
  Bitstream_Func call;
  Bitstream_Notification notification;
  const bool read = code == RPO_BITSTREAM ? call.SerializeIn(false, &bs) : notification.SerializeIn(false, &bs);
  BitStream& block = code == RPO_BITSTREAM ? call.bsToSend : notification.bitStreamReceived;
  static thread_local u8 frame[kMaxSessionFrameBytes + 1];
  u32 frameLength = 0;
  name[0] = 0;
  block.ResetReadPointer();
  if (read && ReadRelayedFrame(block, frame, sizeof(frame), frameLength)) FrameName(frame, frameLength, peer, name);
  if (name[0]) std::snprintf(out, capacity, "%s;", name);
  else std::snprintf(out, capacity, "%s;ERROR comMsgDesc", operation);
}

}  // namespace raknet_backend

}  // namespace qoz::com
