#pragma once
// The WebSocket wire (RFC 6455) as the remote-control server speaks it: the opening handshake of a
// request, its 101 answer, the frames a client sends (masked, possibly split over reads or fragmented)
// and the unmasked frames the server sends. Nothing here touches a socket: the accept thread feeds
// the bytes it reads and sends what these functions write.
#include "qot/types.h"

namespace qoz::game {

// The frame kind a parsed handshake answers: the opening frame.
constexpr int kWsOpeningFrame = 4;
// A request larger than this, or without its empty line within it, is refused.
constexpr u32 kWsMaxRequest = 8192;
// "key + GUID" must fit the 128-byte concatenation the answer is built from.
constexpr u32 kWsMaxKey = 91;
// The largest message a client may send, after its fragments are joined.
constexpr u32 kWsMaxMessage = 16384;

// The parse result: each field a NUL-terminated copy, empty when the request did not carry it.
struct TWsHandshake {
  char resource[1024] = {};
  char host[256] = {};
  char origin[256] = {};
  char protocol[256] = {};
  char key1[kWsMaxKey + 1] = {};
  // A field that did not fit its room (the request is then refused).
  bool overlong = false;
};

// Where the request ends: the count of bytes up to and including its empty line, or 0 when the
// bytes do not hold it yet.
u32 ws_request_length(const char* request, u32 count);
// The request line "GET <resource> HTTP/1.1" and the header lines (names without regard to case).
// kWsOpeningFrame when the request line, Host, Origin and Sec-WebSocket-Key are all there and
// fit; 0 otherwise.
int ws_parse_handshake(const char* request, u32 count, TWsHandshake& out);
// The 101 answer with the accept key (SHA-1 of key and the protocol's GUID, in base64) into out;
// size holds the room and receives the length. kWsOpeningFrame, or 0 (nothing written) for a
// record without resource, host, origin or key, or an answer that does not fit.
int ws_get_handshake_answer(const TWsHandshake& handshake, char* out, u32& size);
// The Sec-WebSocket-Accept value of a key (28 characters and a NUL into out); false for an empty
// or overlong key.
bool ws_accept_key(const char* key, char out[29]);

// The answers that refuse a request: 400 (malformed or too large) and 403 (origin or token).
extern const char kWsBadRequest[];
extern const char kWsForbidden[];

// The value of a query parameter of the resource ("/?token=abc&x=1" gives "abc" for "token");
// false when absent or when it does not fit out.
bool ws_query_value(const char* resource, const char* name, char* out, u32 size);

// Close codes the server sends.
enum EWsCloseCode : u16 {
  kWsCloseNormal = 1000,
  kWsCloseProtocolError = 1002,
  kWsCloseInvalidData = 1007,
  kWsCloseTooBig = 1009,
};

// Whether the bytes are UTF-8 as RFC 3629 has it: no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut short.
bool ws_is_utf8(const u8* bytes, u32 count);

// The header of a server frame (final, the opcode, never masked): 2, 4 or 10 bytes into out.
// Lengths up to 125 go in byte 1, up to 65,535 in the 16-bit form, larger ones in the 64-bit form.
u32 ws_frame_header(u8 opcode, u64 length, u8 out[10]);
// A close frame with its code: 4 bytes.
u32 ws_close_frame(u16 code, u8 out[4]);

// Reads client frames from the bytes of a connection, whatever way they were cut into reads.
class CWsFrameReader {
 public:
  enum EEvent : int {
    eNeedMore = 0,
    // A whole text or binary message, its fragments joined: GetMessage, GetMessageLength.
    eMessage = 1,
    // A ping: GetControl holds its payload, to be sent back in a pong.
    ePing = 2,
    // The client's close frame.
    eClose = 3,
    // A frame the server does not take (unmasked, reserved bits, a bad opcode or control frame, a
    // message over kWsMaxMessage, a text that is not UTF-8): the connection must be closed with
    // GetCloseCode.
    eError = 4,
  };

  static constexpr u32 kMaxFrame = 14 + kWsMaxMessage;

  void Reset();
  // Takes as many bytes as there is room for; the count taken. Read the events with Next after
  // each feed: a full buffer always holds a frame or an error.
  u32 Feed(const u8* bytes, u32 count);
  EEvent Next();

  const char* GetMessage() const { return reinterpret_cast<const char*>(mMessage); }
  u32 GetMessageLength() const { return mMessageLength; }
  u16 GetCloseCode() const { return mCloseCode; }
  const u8* GetControl() const { return mControl; }
  u32 GetControlLength() const { return mControlLength; }

 private:
  EEvent Fail(u16 code);

  u8 mBuffer[kMaxFrame] = {};
  u32 mFill = 0;
  // The message being joined from its fragments; terminated once whole.
  u8 mMessage[kWsMaxMessage + 1] = {};
  u32 mMessageLength = 0;
  bool mInMessage = false;
  // The message being joined began as text (opcode 1), which must be UTF-8 once whole.
  bool mText = false;
  // A control frame's payload: control frames may come between the fragments of a message.
  u8 mControl[125] = {};
  u32 mControlLength = 0;
  bool mFailed = false;
  u16 mCloseCode = 0;
};

}  // namespace qoz::game
