#pragma once
// The engine's string: a plain-data vector of chars and a terminated flag. When the flag is set the
// stored characters end with a NUL that the vector counts; an empty string holds nothing, has the flag
// clear and reads as "".
#include "qot/dtl/svector.h"

namespace qoz::dtl {

template <class C>
class basic_string;

template <>
class basic_string<char> {
 public:
  static constexpr u32 npos = 0xFFFFFFFFu;
  using value_type = char;
  using size_type = u32;
  using iterator = char*;
  using const_iterator = const char*;

  basic_string() : mTerminated(false) {}
  basic_string(const char* text) : mTerminated(false) { append(text, npos); }
  basic_string(const char* text, u32 n) : mTerminated(false) { append(text, n); }
  basic_string(u32 n, char c) : mTerminated(false) { append(n, c); }
  basic_string(const basic_string& other);
  basic_string(basic_string&& other) noexcept;
  ~basic_string() = default;

  basic_string& operator=(const basic_string& other);
  basic_string& operator=(basic_string&& other) noexcept;
  basic_string& operator=(const char* text) { return assign(text, npos); }
  basic_string& assign(const char* text, u32 n = npos);

  const char* c_str() const { return mTerminated ? mChars.data() : ""; }
  // Null while nothing is stored.
  char* data() { return mChars.data(); }
  const char* data() const { return mChars.data(); }
  u32 size() const { return mChars.size() - (mTerminated ? 1u : 0u); }
  u32 length() const { return size(); }
  bool empty() const { return size() == 0; }
  u32 capacity() const { return mChars.capacity(); }
  bool terminated() const { return mTerminated; }
  char& operator[](u32 i) { return mChars[i]; }
  const char& operator[](u32 i) const { return mChars[i]; }
  char* begin() { return mChars.data(); }
  char* end() { return mChars.data() + size(); }
  const char* begin() const { return mChars.data(); }
  const char* end() const { return mChars.data() + size(); }
  char& front() { return mChars[0]; }
  char front() const { return mChars[0]; }
  char& back() { return mChars[size() - 1]; }
  char back() const { return mChars[size() - 1]; }

  // n = npos: up to the NUL; a null text then appends nothing. One NUL terminator is kept.
  basic_string& append(const char* text, u32 n = npos);
  basic_string& append(u32 n, char c);
  basic_string& append(const basic_string& s) { return append(s.data(), s.size()); }
  basic_string& append_format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  basic_string& format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void push_back(char c) { append(1, c); }
  void pop_back();
  basic_string& operator+=(const char* text) { return append(text, npos); }
  basic_string& operator+=(const basic_string& s) { return append(s); }
  basic_string& operator+=(char c) { return append(1, c); }

  // Size 0 and the flag clear; the storage stays, its first character set to NUL.
  void clear();
  void free_mem();
  bool reserve(u32 n) { return mChars.reserve(n + 1); }
  void resize(u32 n, char c = '\0');

  // -1, 0 or 1, comparing characters as signed bytes; null and "" compare equal.
  int compare(const char* text) const;
  int compare(const basic_string& s) const;
  // The same without regard to ASCII letter case.
  int icompare(const char* text) const;

  basic_string& erase(u32 pos, u32 n = npos);
  // First occurrence at or after start, npos when absent.
  u32 find(const char* text, u32 start = 0) const;
  u32 find(const basic_string& s, u32 start = 0) const { return find(s.c_str(), start); }
  u32 find(char c, u32 start = 0) const;
  u32 rfind(char c, u32 start = npos) const;
  // A position beyond the end inserts nothing.
  basic_string& insert(u32 pos, const char* text, u32 n = npos);
  basic_string substr(u32 pos, u32 n = npos) const;
  bool starts_with(const char* text) const;
  bool ends_with(const char* text) const;

  bool operator==(const char* t) const { return compare(t) == 0; }
  bool operator!=(const char* t) const { return compare(t) != 0; }
  bool operator==(const basic_string& s) const;
  bool operator!=(const basic_string& s) const { return !(*this == s); }
  bool operator<(const basic_string& s) const { return compare(s) < 0; }
  bool operator>(const basic_string& s) const { return compare(s) > 0; }
  bool operator<=(const basic_string& s) const { return compare(s) <= 0; }
  bool operator>=(const basic_string& s) const { return compare(s) >= 0; }

  // The character vector itself (terminator included when set).
  const svector<char>& chars() const { return mChars; }

 private:
  void terminate();

  svector<char> mChars;
  bool mTerminated;
};

using string = basic_string<char>;

inline basic_string<char> operator+(const basic_string<char>& a, const basic_string<char>& b) {
  basic_string<char> r(a);
  r.append(b);
  return r;
}
inline basic_string<char> operator+(const basic_string<char>& a, const char* b) {
  basic_string<char> r(a);
  r.append(b);
  return r;
}
inline basic_string<char> operator+(const char* a, const basic_string<char>& b) {
  basic_string<char> r(a);
  r.append(b);
  return r;
}
inline bool operator==(const char* a, const basic_string<char>& b) { return b.compare(a) == 0; }
inline bool operator!=(const char* a, const basic_string<char>& b) { return b.compare(a) != 0; }

}  // namespace qoz::dtl
