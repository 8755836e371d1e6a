#include "qot/io/CPath.h"

#include <cstring>

namespace qoz::qot::io {
namespace {

constexpr u32 kBufferSize = CPath::kMaxLength + 1;

bool IsSep(char c) { return c == '/' || c == '\\'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Builds the canonical form into a fixed buffer; any write past kMaxLength fails the whole run.
class CNormalizer {
 public:
  // Feeds one more piece of path text; pieces join as if concatenated.
  void Feed(const char* p) {
    if (!mStarted && *p) {
      mStarted = true;
      if (p[0] == '\\' && p[1] == '\\') {
        Put("\\\\", 2);
        mFloor = mLength;
        p += 2;
      } else if (IsSep(p[0])) {
        // The empty first component of an absolute path.
        Put("/", 1);
      }
    }
    for (; *p && mOk; ++p) {
      if (IsSep(*p)) {
        EndComponent();
      } else {
        mComponent[mComponentLength < kBufferSize ? mComponentLength : kBufferSize - 1] = *p;
        if (++mComponentLength > CPath::kMaxLength) mOk = false;
      }
    }
  }

  bool Finish(CPath& out) {
    EndComponent();
    if (!mOk) return false;
    out = CPath(CPath::TString(mOut, mLength));
    return true;
  }

 private:
  void Put(const char* text, u32 n) {
    if (mLength + n > CPath::kMaxLength) {
      mOk = false;
      return;
    }
    std::memcpy(mOut + mLength, text, n);
    mLength += n;
  }

  void EndComponent() {
    const u32 n = mComponentLength;
    mComponentLength = 0;
    if (n == 0 || !mOk) return;  // runs of separators
    if (n == 1 && mComponent[0] == '.') return;
    if (n == 2 && mComponent[0] == '.' && mComponent[1] == '.') {
      if (mLength > mFloor) {
        // Back over the last component and its "/" (the leading "/" of an absolute path too).
        --mLength;
        while (mLength > mFloor && mOut[mLength - 1] != '/') --mLength;
      } else {
        Put("../", 3);
        mFloor = mLength;
      }
      return;
    }
    Put(mComponent, n);
    Put("/", 1);
  }

  char mOut[kBufferSize];
  char mComponent[kBufferSize];
  u32 mLength = 0;
  u32 mComponentLength = 0;
  u32 mFloor = 0;
  bool mStarted = false;
  bool mOk = true;
};

}  // namespace

bool CPath::Normalize(const char* text, CPath& out) {
  out = CPath();
  if (!text || !*text) return true;
  CNormalizer n;
  n.Feed(text);
  return n.Finish(out);
}

CPath CPath::Normalize(const char* text) {
  CPath out;
  Normalize(text, out);
  return out;
}

bool CPath::IsRelative(const char* text) {
  if (!text || !*text) return true;
  if (text[0] == '/') return false;
  if (text[0] == '\\' && text[1] == '\\') return false;
  if (IsLetter(text[0]) && text[1] == ':' && IsSep(text[2])) return false;
  return true;
}

bool CPath::IsRoot(const CPath& path) {
  const char* t = path.GetText();
  const u32 n = path.GetLength();
  if (n == 1) return t[0] == '/';
  return n == 3 && IsLetter(t[0]) && t[1] == ':' && t[2] == '/';
}

bool CPath::Combine(const CPath& base, const CPath& path, CPath& out) {
  out = CPath();
  CNormalizer n;
  n.Feed(base.GetText());
  n.Feed(path.GetText());
  return n.Finish(out);
}

CPath CPath::Combine(const CPath& base, const CPath& path) {
  CPath out;
  Combine(base, path, out);
  return out;
}

CPath CPath::MakeRelative(const CPath& path, const CPath& base) {
  if (path.IsSameFolder(base)) return CPath();
  if (base.IsEmpty()) return path;
  const char* p = path.GetText();
  const char* b = base.GetText();
  u32 i = 0;
  bool onlySlashes = true;
  while (p[i] && b[i] && Upper(p[i]) == Upper(b[i])) {
    if (p[i] != '/') onlySlashes = false;
    ++i;
  }
  if (onlySlashes || (!p[i] && !b[i])) return path;

  char out[kBufferSize];
  u32 n = 0;
  for (const char* s = b + i; *s; ++s) {
    if (*s != '/') continue;
    if (n + 3 > kMaxLength) return path;  // cannot be said within a path's length
    std::memcpy(out + n, "../", 3);
    n += 3;
  }
  u32 from = i;
  while (from > 0 && p[from - 1] != '/') --from;
  const u32 rest = path.GetLength() - from;
  if (n + rest > kMaxLength) return path;
  std::memcpy(out + n, p + from, rest);
  n += rest;
  return CPath(TString(out, n));
}

CPath CPath::GetParent(const CPath& path) {
  if (IsRoot(path)) return path;
  const char* t = path.GetText();
  const u32 n = path.GetLength();
  if (n < 2) return CPath();
  for (u32 j = n - 1; j-- > 0;) {
    if (t[j] == '/') {
      char buffer[kBufferSize];
      if (j + 1 > kMaxLength) return CPath();
      std::memcpy(buffer, t, j + 1);
      buffer[j + 1] = 0;
      return Normalize(buffer);
    }
  }
  return CPath();
}

CPath::TString CPath::GetLastComponent(const CPath& path) {
  const char* t = path.GetText();
  u32 end = path.GetLength();
  if (end && t[end - 1] == '/') --end;
  u32 start = end;
  while (start > 0 && t[start - 1] != '/') --start;
  return TString(t + start, end - start);
}

CPath::TString CPath::GetFirstComponent(const CPath& path) {
  const char* t = path.GetText();
  const char* slash = std::strchr(t, '/');
  if (!slash) return path.mPath;
  return TString(t, u32(slash - t));
}

bool CPath::HasPrefix(const CPath& path, const CPath& prefix) {
  const u32 n = prefix.GetLength();
  if (n >= path.GetLength()) return false;
  if (IsRelative(path) != IsRelative(prefix)) return false;
  return std::memcmp(path.GetText(), prefix.GetText(), n) == 0;
}

const char* SkipFirstFolder(const char* text) {
  if (!text) return nullptr;
  const char* slash = std::strchr(text, '/');
  return slash ? slash + 1 : text + std::strlen(text);
}

}  // namespace qoz::qot::io
