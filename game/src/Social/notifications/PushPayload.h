#pragma once
// The bytes of push notifications: the gateway frame and its JSON payload, device tokens, the
// custom data a received notification carries ("d"), address tokens of development hosts and the
// "PNWINDOWS" record sent to them. Everything here reads outside input and is bounded by it.
#include "qot/dtl/string.h"
#include "qot/types.h"

struct cJSON;

namespace qoz::social::notifications {

constexpr u32 kTokenBytes = 32;
// "00 | 00 20 | token | BE16 length | payload": the frame must fit its 296 bytes.
constexpr u32 kFrameHeaderBytes = 37;
constexpr u32 kFrameBytes = 296;
constexpr u32 kMaxPayloadBytes = kFrameBytes - kFrameHeaderBytes;

// One notification and its frame.
struct TPushMessage {
  dtl::string mDeviceToken;
  dtl::string mBody;
  dtl::string mSound;
  dtl::string mButtonText;
  dtl::string mImage;
  s32 mBadge = 0;
  dtl::string mCustomData;
  u8 mFrame[kFrameBytes] = {};
  s32 mFrameLength = 0;

  // The payload: {"aps":{"alert":{"body","action-loc-key"[,"launch-image"]},"badge"[,"sound"]}
  // [,"d":custom data]}, every text escaped as JSON (a player's text cannot add keys). False (the
  // text empty) when the custom data is not JSON; empty custom data leaves "d" out.
  bool BuildPayload(dtl::string& out, const char** why = nullptr) const;
  // The frame; false (length 0, reason in why) for a token that does not parse, custom data that is
  // not JSON or a payload longer than kMaxPayloadBytes.
  bool BuildFrame(const char** why = nullptr);
};

// A token text of 64 to 70 characters: blanks skipped, then pairs of hexadecimal digits into at
// most 32 bytes (bytes left over stay 0). False for another length or a character that is not a
// hexadecimal digit or a blank.
bool ParseDeviceToken(const char* text, u8 token[kTokenBytes]);
// 64 lowercase hexadecimal digits and the terminator.
void FormatDeviceToken(const u8 token[kTokenBytes], char out[2 * kTokenBytes + 1]);

// The custom data of a received notification as JSON text: objects, arrays, strings (escaped),
// numbers and booleans (1 or 0); a member or element of another kind (null) is left out, and a
// value of another kind gives false with the text unchanged. Nesting past kMaxCustomDepth gives
// false.
constexpr u32 kMaxCustomDepth = 32;
bool AppendJSONText(dtl::string& out, const cJSON* value);
// The "d" entry of a notification's JSON payload as JSON text; empty when the payload is not JSON
// or has no "d" of a kind AppendJSONText writes.
void CustomDataOfPayload(const char* payload, u32 length, dtl::string& out);

// An address token "a.b.c.d:port" of a development host. Only a dotted IPv4 address of a private
// or loopback network and a port 1 to 65535 are taken: a token is outside input (another player's
// profile), so it must not make the game connect anywhere.
constexpr u32 kMaxHostLength = 31;
bool ParseAddressToken(const char* token, char host[kMaxHostLength + 1], u16& port);
bool IsPrivateOrLoopback(u32 hostOrderAddress);

// The "PNWINDOWS" record: five NUL-terminated texts of 256 bytes each.
constexpr u32 kPNFieldBytes = 256;
constexpr u32 kPNFieldCount = 5;
constexpr u32 kPNRecordBytes = kPNFieldBytes * kPNFieldCount;
enum EPNField : u32 { kPNBody = 0, kPNButton = 1, kPNSound = 2, kPNImage = 3, kPNCustomData = 4 };
struct SSharedDataToRegisterPNWindows {
  char mFields[kPNFieldCount][kPNFieldBytes] = {};
  // Copies the text only when it fits with its terminator (255 characters); a longer one leaves the
  // field empty.
  void SetField(u32 field, const char* text);
};
// Reads a received record: false (nothing to deliver) unless it is exactly kPNRecordBytes long and
// every field ends within its 256 bytes.
bool ReadPNWindows(const u8* bytes, u32 size, SSharedDataToRegisterPNWindows& out);

}  // namespace qoz::social::notifications
