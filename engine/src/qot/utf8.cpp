#include "qot/utf8.h"

namespace qoz::qot {
namespace {

u32 EncodedLength(u32 cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void Encode(u32 cp, char* out, u32 len) {
  switch (len) {
    case 1: out[0] = char(cp); break;
    case 2:
      out[0] = char(0xC0 | (cp >> 6));
      out[1] = char(0x80 | (cp & 0x3F));
      break;
    case 3:
      out[0] = char(0xE0 | (cp >> 12));
      out[1] = char(0x80 | ((cp >> 6) & 0x3F));
      out[2] = char(0x80 | (cp & 0x3F));
      break;
    default:
      out[0] = char(0xF0 | ((cp >> 18) & 0x07));
      out[1] = char(0x80 | ((cp >> 12) & 0x3F));
      out[2] = char(0x80 | ((cp >> 6) & 0x3F));
      out[3] = char(0x80 | (cp & 0x3F));
      break;
  }
}

// Decodes one character; a bad lead byte or a missing continuation byte (the terminator
// included) gives '?' and consumes only the lead byte.
u32 Decode(const u8* p, u32& consumed) {
  const u8 lead = p[0];
  u32 extra, cp;
  if (lead < 0x80) {
    consumed = 1;
    return lead;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    consumed = 1;
    return '?';
  }
  for (u32 i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      consumed = 1;
      return '?';
    }
    cp = cp << 6 | (p[i] & 0x3F);
  }
  consumed = extra + 1;
  return cp;
}

}  // namespace

u32 Utf16ToUtf8(char* out, u32 outSize, const u16* text) {
  if (!out || !outSize) return 0;
  u32 n = 0;
  if (text) {
    for (; *text; ++text) {
      const u32 len = EncodedLength(*text);
      if (n + len >= outSize) break;
      Encode(*text, out + n, len);
      n += len;
    }
  }
  out[n] = 0;
  return n;
}

u32 Utf8ToUpper(const char* text, char* out, u32 outSize) {
  if (!out || !outSize) return 0;
  u32 n = 0;
  if (text) {
    const u8* p = reinterpret_cast<const u8*>(text);
    while (*p) {
      u32 consumed;
      u32 cp = Decode(p, consumed);
      if ((cp >= 'a' && cp <= 'z') || (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) cp -= 32;
      const u32 len = EncodedLength(cp);
      if (n + len >= outSize) break;
      Encode(cp, out + n, len);
      n += len;
      p += consumed;
    }
  }
  out[n] = 0;
  return n;
}

}  // namespace qoz::qot
