// Character string operations.
#include "qot/dtl/string.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qoz::dtl {
namespace {

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CompareSigned(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    const signed char ca = static_cast<signed char>(*a);
    const signed char cb = static_cast<signed char>(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

basic_string<char>::basic_string(const basic_string& other)
    : mChars(other.mChars), mTerminated(other.mTerminated && mChars.size() == other.mChars.size()) {}

basic_string<char>::basic_string(basic_string&& other) noexcept
    : mChars(static_cast<svector<char>&&>(other.mChars)), mTerminated(other.mTerminated) {
  other.mTerminated = false;
}

basic_string<char>& basic_string<char>::operator=(const basic_string& other) {
  if (this != &other) {
    mChars = other.mChars;
    mTerminated = other.mTerminated && other.mChars.size() == mChars.size();
  }
  return *this;
}

basic_string<char>& basic_string<char>::operator=(basic_string&& other) noexcept {
  if (this != &other) {
    mChars = static_cast<svector<char>&&>(other.mChars);
    mTerminated = other.mTerminated;
    other.mTerminated = false;
  }
  return *this;
}

basic_string<char>& basic_string<char>::assign(const char* text, u32 n) {
  if (text && text >= mChars.data() && text < mChars.data() + mChars.size()) {
    basic_string copy(text, n);
    return *this = static_cast<basic_string&&>(copy);
  }
  clear();
  return append(text, n);
}

void basic_string<char>::terminate() {
  if (mTerminated || mChars.empty()) return;
  const char nul = '\0';
  if (mChars.push_back(nul)) mTerminated = true;
}

basic_string<char>& basic_string<char>::append(const char* text, u32 n) {
  if (n == npos) {
    if (!text) return *this;
    n = static_cast<u32>(std::strlen(text));
  }
  if (!n || !text) return *this;
  mChars.insert_range_pod(mChars.data() + size(), n, text);
  terminate();
  return *this;
}

basic_string<char>& basic_string<char>::append(u32 n, char c) {
  if (!n) return *this;
  mChars.insert(mChars.data() + size(), n, c);
  terminate();
  return *this;
}

basic_string<char>& basic_string<char>::append_format(const char* fmt, ...) {
  char local[256];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(local, sizeof(local), fmt, args);
  va_end(args);
  if (n <= 0) return *this;
  if (static_cast<unsigned>(n) < sizeof(local)) return append(local, static_cast<u32>(n));
  // Too long for the local buffer: format straight into the string's own room.
  const u32 at = size();
  if (!mChars.open_gap_pod(mChars.data() + at, static_cast<u32>(n) + 1)) return *this;
  va_start(args, fmt);
  std::vsnprintf(mChars.data() + at, static_cast<size_t>(n) + 1, fmt, args);
  va_end(args);
  // The formatter wrote its own NUL at the end; a terminator already present sits behind it.
  if (mTerminated) mChars.pop_back();
  mTerminated = true;
  return *this;
}

basic_string<char>& basic_string<char>::format(const char* fmt, ...) {
  clear();
  char local[256];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(local, sizeof(local), fmt, args);
  va_end(args);
  if (n <= 0) return *this;
  if (static_cast<unsigned>(n) < sizeof(local)) return append(local, static_cast<u32>(n));
  if (!mChars.resize(static_cast<u32>(n) + 1, '\0')) return *this;
  va_start(args, fmt);
  std::vsnprintf(mChars.data(), static_cast<size_t>(n) + 1, fmt, args);
  va_end(args);
  mTerminated = true;
  return *this;
}

void basic_string<char>::pop_back() {
  const u32 n = size();
  if (n) erase(n - 1, 1);
}

void basic_string<char>::clear() {
  mChars.clear();
  mTerminated = false;
  if (mChars.capacity()) mChars.data()[0] = '\0';
}

void basic_string<char>::free_mem() {
  mChars.free_mem();
  mTerminated = false;
}

void basic_string<char>::resize(u32 n, char c) {
  const u32 len = size();
  if (n < len) erase(n);
  else if (n > len) append(n - len, c);
}

int basic_string<char>::compare(const char* text) const { return CompareSigned(c_str(), text); }

int basic_string<char>::compare(const basic_string& s) const {
  // Length-aware so that strings holding NULs still order sensibly.
  const u32 a = size();
  const u32 b = s.size();
  const u32 n = a < b ? a : b;
  for (u32 i = 0; i < n; ++i) {
    const signed char ca = static_cast<signed char>(mChars[i]);
    const signed char cb = static_cast<signed char>(s.mChars[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a == b ? 0 : (a < b ? -1 : 1);
}

int basic_string<char>::icompare(const char* text) const {
  const char* a = c_str();
  const char* b = text ? text : "";
  for (;; ++a, ++b) {
    const signed char ca = static_cast<signed char>(Lower(*a));
    const signed char cb = static_cast<signed char>(Lower(*b));
    if (ca != cb) return Sign(ca - cb);
    if (!ca) return 0;
  }
}

bool basic_string<char>::operator==(const basic_string& s) const {
  const u32 n = size();
  return n == s.size() && (n == 0 || std::memcmp(mChars.data(), s.mChars.data(), n) == 0);
}

basic_string<char>& basic_string<char>::erase(u32 pos, u32 n) {
  const u32 len = size();
  if (pos >= len) return *this;
  if (n > len - pos) n = len - pos;
  if (!n) return *this;
  if (n == len) {
    clear();
    return *this;
  }
  mChars.erase(mChars.data() + pos, mChars.data() + pos + n);
  return *this;
}

u32 basic_string<char>::find(const char* text, u32 start) const {
  const char* hay = c_str();
  const u32 len = size();
  const char* needle = text ? text : "";
  const u32 m = static_cast<u32>(std::strlen(needle));
  if (start > len || m > len - start) return npos;
  for (u32 i = start; i + m <= len; ++i)
    if (std::memcmp(hay + i, needle, m) == 0) return i;
  return npos;
}

u32 basic_string<char>::find(char c, u32 start) const {
  const u32 len = size();
  for (u32 i = start; i < len; ++i)
    if (mChars[i] == c) return i;
  return npos;
}

u32 basic_string<char>::rfind(char c, u32 start) const {
  const u32 len = size();
  if (!len) return npos;
  u32 i = start < len ? start : len - 1;
  for (;; --i) {
    if (mChars[i] == c) return i;
    if (!i) return npos;
  }
}

basic_string<char>& basic_string<char>::insert(u32 pos, const char* text, u32 n) {
  if (pos > size()) return *this;
  if (n == npos) {
    if (!text) return *this;
    n = static_cast<u32>(std::strlen(text));
  }
  if (!n || !text) return *this;
  mChars.insert_range_pod(mChars.data() + pos, n, text);
  terminate();
  return *this;
}

basic_string<char> basic_string<char>::substr(u32 pos, u32 n) const {
  const u32 len = size();
  if (pos >= len) return basic_string();
  if (n > len - pos) n = len - pos;
  return basic_string(mChars.data() + pos, n);
}

bool basic_string<char>::starts_with(const char* text) const {
  if (!text) return true;
  const u32 m = static_cast<u32>(std::strlen(text));
  return m <= size() && std::memcmp(c_str(), text, m) == 0;
}

bool basic_string<char>::ends_with(const char* text) const {
  if (!text) return true;
  const u32 m = static_cast<u32>(std::strlen(text));
  const u32 len = size();
  return m <= len && std::memcmp(c_str() + (len - m), text, m) == 0;
}

}  // namespace qoz::dtl
