#pragma once
// Test helpers: text in and out of editable resources through memory streams.
#include <string>

#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResTextWriter.h"
#include "res/EditRes.h"
#include "res/ParseText.h"

namespace edittest {

inline bool Parse(const std::string& text, qoz::res::EditRes& res, qoz::res::TTextParseError* error = nullptr) {
  qoz::qot::CMemInputStream in(text.data(), qoz::u32(text.size()));
  return qoz::res::ParseTextToEditRes(&in, res, error);
}

// The parse's last message, or "" when it succeeded.
inline std::string ParseError(const std::string& text) {
  qoz::res::EditRes res;
  qoz::res::TTextParseError error;
  if (Parse(text, res, &error)) return "";
  return error.mMessage;
}

// The written text without its final NUL; ok tells whether the writer succeeded.
inline std::string Write(const qoz::res::CEditResRef& ref, bool* ok = nullptr) {
  qoz::qot::CDynamicMemOutputStream out;
  const bool written = qoz::res::WriteEditResText(&out, ref);
  if (ok) *ok = written;
  std::string text(reinterpret_cast<const char*>(out.mData), out.mSize);
  if (written && !text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace edittest
