#include "WebSockets/WebSocketProtocol.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the line starts with the header name followed by a colon; the value's start goes to value.
bool MatchHeader(const char* line, const char* end, const char* name, const char*& value) {
  const char* p = line;
  for (; *name; ++name, ++p)
    if (p >= end || Lower(*p) != Lower(*name)) return false;
  if (p >= end || *p != ':') return false;
  ++p;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  value = p;
  return true;
}

// Copies [begin, end) without trailing blanks; false (out emptied) when it does not fit.
bool CopyField(const char* begin, const char* end, char* out, u32 size) {
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  const u32 n = u32(end - begin);
  if (n + 1 > size) {
    out[0] = 0;
    return false;
  }
  sal::MemCopy(out, begin, n);
  out[n] = 0;
  return true;
}

const char* FindLineEnd(const char* p, const char* end) {
  for (; p + 1 < end; ++p)
    if (p[0] == '\r' && p[1] == '\n') return p;
  return nullptr;
}

}  // namespace

const char kWsBadRequest[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
const char kWsForbidden[] = "HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

u32 ws_request_length(const char* request, u32 count) {
  if (!request) return 0;
  for (u32 i = 3; i < count; ++i)
    if (request[i - 3] == '\r' && request[i - 2] == '\n' && request[i - 1] == '\r' && request[i] == '\n') return i + 1;
  return 0;
}

int ws_parse_handshake(const char* request, u32 count, TWsHandshake& out) {
  out = TWsHandshake();
  if (!request || count == 0) return 0;
  const char* end = request + count;
  const char* lineEnd = FindLineEnd(request, end);
  if (!lineEnd) return 0;
  // "GET <resource> HTTP/1.1": exactly two spaces around a resource that is not empty.
  constexpr char kMethod[] = "GET ";
  constexpr char kVersion[] = " HTTP/1.1";
  const u32 lineLength = u32(lineEnd - request);
  if (lineLength <= 4 + 9 || sal::MemCmp(request, kMethod, 4) != 0 ||
      sal::MemCmp(lineEnd - 9, kVersion, 9) != 0)
    return 0;
  const char* resource = request + 4;
  const char* resourceEnd = lineEnd - 9;
  for (const char* p = resource; p < resourceEnd; ++p)
    if (*p == ' ' || *p == 0) return 0;
  if (!CopyField(resource, resourceEnd, out.resource, sizeof out.resource)) out.overlong = true;

  for (const char* line = lineEnd + 2; line < end;) {
    const char* next = FindLineEnd(line, end);
    if (!next || next == line) break;  // the bytes end, or the empty line
    const char* value = nullptr;
    char* field = nullptr;
    u32 room = 0;
    if (MatchHeader(line, next, "Host", value)) {
      field = out.host;
      room = sizeof out.host;
    } else if (MatchHeader(line, next, "Origin", value)) {
      field = out.origin;
      room = sizeof out.origin;
    } else if (MatchHeader(line, next, "Sec-WebSocket-Protocol", value)) {
      field = out.protocol;
      room = sizeof out.protocol;
    } else if (MatchHeader(line, next, "Sec-WebSocket-Key", value)) {
      field = out.key1;
      room = sizeof out.key1;
    }
    if (field && !CopyField(value, next, field, room)) out.overlong = true;
    line = next + 2;
  }
  const bool complete = out.resource[0] && out.host[0] && out.origin[0] && out.key1[0];
  return complete && !out.overlong ? kWsOpeningFrame : 0;
}

bool ws_accept_key(const char* key, char out[29]) {
  out[0] = 0;
  const u32 length = key ? sal::StrLen(key) : 0;
  if (length == 0 || length > kWsMaxKey) return false;
  u8 joined[128];
  sal::MemCopy(joined, key, length);
  sal::MemCopy(joined + length, kGuid, sizeof kGuid - 1);
  u8 digest[SHA_DIGEST_LENGTH];
  if (!SHA1(joined, length + sizeof kGuid - 1, digest)) return false;
  return EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), digest, SHA_DIGEST_LENGTH) == 28;
}

int ws_get_handshake_answer(const TWsHandshake& handshake, char* out, u32& size) {
  if (!out || !handshake.resource[0] || !handshake.host[0] || !handshake.origin[0] || !handshake.key1[0]) return 0;
  char accept[29];
  if (!ws_accept_key(handshake.key1, accept)) return 0;
  const int n = sal::SPrintf(out, s32(size),
                             "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nServer: WebSocket++/0.2.0\r\n"
                             "Upgrade: websocket\r\nSec-WebSocket-Accept: %s\r\n\r\n",
                             accept);
  if (n < 0 || u32(n) >= size) {
    if (size) out[0] = 0;
    return 0;
  }
  size = u32(n);
  return kWsOpeningFrame;
}

bool ws_query_value(const char* resource, const char* name, char* out, u32 size) {
  if (!resource || !name || !out || size == 0) return false;
  out[0] = 0;
  const char* p = sal::StrChr(resource, '?');
  if (!p) return false;
  const u32 nameLength = sal::StrLen(name);
  for (++p; *p;) {
    const char* end = p;
    while (*end && *end != '&' && *end != '#') ++end;
    if (u32(end - p) > nameLength && sal::MemCmp(p, name, nameLength) == 0 && p[nameLength] == '=')
      return CopyField(p + nameLength + 1, end, out, size);
    if (*end != '&') break;
    p = end + 1;
  }
  return false;
}

bool ws_is_utf8(const u8* bytes, u32 count) {
  if (!bytes) return count == 0;
  for (u32 i = 0; i < count;) {
    const u8 b = bytes[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    u32 length = 0;
    u32 value = 0;
    u32 least = 0;
    if ((b & 0xE0) == 0xC0) {
      length = 2, value = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3, value = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4, value = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (count - i < length) return false;
    for (u32 k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      value = value << 6 | (bytes[i + k] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

u32 ws_frame_header(u8 opcode, u64 length, u8 out[10]) {
  out[0] = u8(0x80 | (opcode & 0x0F));
  if (length <= 125) {
    out[1] = u8(length);
    return 2;
  }
  if (length <= 0xFFFF) {
    out[1] = 126;
    out[2] = u8(length >> 8);
    out[3] = u8(length);
    return 4;
  }
  out[1] = 127;
  for (int i = 0; i < 8; ++i) out[2 + i] = u8(length >> (56 - 8 * i));
  return 10;
}

u32 ws_close_frame(u16 code, u8 out[4]) {
  out[0] = 0x88;
  out[1] = 2;
  out[2] = u8(code >> 8);
  out[3] = u8(code);
  return 4;
}

void CWsFrameReader::Reset() {
  mFill = 0;
  mMessageLength = 0;
  mMessage[0] = 0;
  mInMessage = false;
  mText = false;
  mFailed = false;
  mCloseCode = 0;
  mControlLength = 0;
}

u32 CWsFrameReader::Feed(const u8* bytes, u32 count) {
  if (!bytes || mFailed) return 0;
  const u32 room = kMaxFrame - mFill;
  const u32 n = count < room ? count : room;
  sal::MemCopy(mBuffer + mFill, bytes, n);
  mFill += n;
  return n;
}

CWsFrameReader::EEvent CWsFrameReader::Fail(u16 code) {
  mFailed = true;
  mCloseCode = code;
  return eError;
}

CWsFrameReader::EEvent CWsFrameReader::Next() {
  if (mFailed) return eError;
  for (;;) {
    if (mFill < 2) return eNeedMore;
    const u8 first = mBuffer[0];
    const u8 second = mBuffer[1];
    const u8 opcode = first & 0x0F;
    const bool final = (first & 0x80) != 0;
    const bool control = (opcode & 0x08) != 0;
    // No extension is negotiated, and a client must mask what it sends.
    if ((first & 0x70) != 0 || (second & 0x80) == 0) return Fail(kWsCloseProtocolError);
    if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10)
      return Fail(kWsCloseProtocolError);
    u64 length = second & 0x7F;
    u32 header = 2;
    if (length == 126) {
      if (mFill < 4) return eNeedMore;
      length = u64(mBuffer[2]) << 8 | mBuffer[3];
      header = 4;
    } else if (length == 127) {
      if (mFill < 10) return eNeedMore;
      length = 0;
      for (int i = 0; i < 8; ++i) length = length << 8 | mBuffer[2 + i];
      header = 10;
    }
    if (control && (!final || length > 125)) return Fail(kWsCloseProtocolError);
    if (!control && (opcode == 0) != mInMessage) return Fail(kWsCloseProtocolError);
    const u32 joined = opcode == 0 ? mMessageLength : 0;
    // Compared without an addition: a 64-bit length near its top must not wrap into a small one.
    if (!control && length > u64(kWsMaxMessage - joined)) return Fail(kWsCloseTooBig);
    const u32 total = header + 4 + u32(length);
    if (mFill < total) return eNeedMore;

    const u8* key = mBuffer + header;
    const u8* payload = key + 4;
    const u32 n = u32(length);
    EEvent event = eNeedMore;
    if (control) {
      for (u32 i = 0; i < n; ++i) mControl[i] = payload[i] ^ key[i & 3];
      mControlLength = n;
      if (opcode == 8) {
        mCloseCode = n >= 2 ? u16(mControl[0] << 8 | mControl[1]) : u16(kWsCloseNormal);
        event = eClose;
      } else if (opcode == 9) {
        event = ePing;
      }
    } else {
      mMessageLength = joined;
      for (u32 i = 0; i < n; ++i) mMessage[mMessageLength + i] = payload[i] ^ key[i & 3];
      mMessageLength += n;
      if (opcode != 0) mText = opcode == 1;
      mInMessage = !final;
      if (final) {
        mMessage[mMessageLength] = 0;
        event = eMessage;
      }
    }
    // The frame is used up; what follows it moves to the front.
    sal::MemMove(mBuffer, mBuffer + total, mFill - total);
    mFill -= total;
    if (event == eMessage && mText && !ws_is_utf8(mMessage, mMessageLength)) return Fail(kWsCloseInvalidData);
    if (event != eNeedMore) return event;
  }
}

}  // namespace qoz::game
