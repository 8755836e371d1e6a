#include "Hud/HudText.h"

#include <cstring>


namespace qoz::game {

namespace {

// The length of text that fits in room bytes without splitting a UTF-8 sequence.
size_t FitUtf8(const char* text, size_t length, size_t room) {
  if (length <= room) return length;
  size_t n = room;
  // Step back over continuation bytes so that a cut sequence does not end the line.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
  return n;
}

// False once the text did not fit whole: the line ends there, and the caller adds nothing more (a
// cut may leave a few bytes free, which a later piece would fill out of place).
bool Append(char* out, size_t size, size_t& used, const char* text, size_t length) {
  if (used + 1 >= size) return length == 0;
  const size_t n = FitUtf8(text, length, size - 1 - used);
  std::memcpy(out + used, text, n);
  used += n;
  out[used] = 0;
  return n == length;
}

bool TemplateFits(const char* format, u32 count) {
  u32 names = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    if (*p != 's' || ++names > count) return false;
  }
  return true;
}

}  // namespace

bool AppendText(char* out, u32 size, const char* text) {
  if (!out || size == 0 || !text) return false;
  size_t used = std::strlen(out);
  return Append(out, size, used, text, std::strlen(text));
}

bool FormatNames(char* out, u32 size, const char* format, const char* const* names, u32 count) {
  if (!out || size == 0) return false;
  out[0] = 0;
  size_t used = 0;
  if (!format || !TemplateFits(format, count)) {
    for (u32 i = 0; i < count; ++i) {
      const char* name = names && names[i] ? names[i] : "";
      if ((i > 0 && !Append(out, size, used, " ", 1)) || !Append(out, size, used, name, std::strlen(name))) break;
    }
    return false;
  }
  u32 next = 0;
  const char* run = format;
  for (const char* p = format;; ++p) {
    if (*p != 0 && *p != '%') continue;
    if (!Append(out, size, used, run, size_t(p - run)) || *p == 0) break;
    ++p;
    const char* piece = "%";
    if (*p != '%') {
      piece = names && names[next] ? names[next] : "";
      ++next;
    }
    if (!Append(out, size, used, piece, std::strlen(piece))) break;
    run = p + 1;
  }
  return true;
}

namespace {
TPlayerNameLookup gPlayerNameLookup = nullptr;
}  // namespace

TPlayerNameLookup SetPlayerNameLookup(TPlayerNameLookup lookup) {
  const TPlayerNameLookup previous = gPlayerNameLookup;
  gPlayerNameLookup = lookup;
  return previous;
}

const char* FindPlayerName(const qotNetInt64* id) {
  return gPlayerNameLookup ? gPlayerNameLookup(id) : nullptr;
}

}  // namespace qoz::game
