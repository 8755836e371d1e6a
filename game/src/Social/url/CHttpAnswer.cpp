#include "Social/url/CHttpAnswer.h"

#include "sal/crt.h"

namespace qoz::social::url {

namespace {

bool IsDigit(u8 c) { return c >= '0' && c <= '9'; }
u8 Lower(u8 c) { return c >= 'A' && c <= 'Z' ? u8(c + 32) : c; }

// The header block's end: CR LF CR LF (or LF CR LF CR), else a bare LF LF or CR CR. -1 when none.
s32 FindHeaderEnd(const u8* p, u32 n) {
  for (u32 i = 0; i + 3 < n; ++i)
    if ((p[i] == '\r' && p[i + 1] == '\n' && p[i + 2] == '\r' && p[i + 3] == '\n') ||
        (p[i] == '\n' && p[i + 1] == '\r' && p[i + 2] == '\n' && p[i + 3] == '\r'))
      return s32(i + 4);
  for (u32 i = 0; i + 1 < n; ++i)
    if ((p[i] == '\n' && p[i + 1] == '\n') || (p[i] == '\r' && p[i + 1] == '\r')) return s32(i + 2);
  return -1;
}

// A decimal count of at most 18 digits (no sign, no blanks inside); false for anything else.
bool ReadCount(const char* text, s64& out) {
  while (*text == ' ' || *text == '\t') ++text;
  u32 digits = 0;
  s64 v = 0;
  for (; IsDigit(u8(*text)); ++text) {
    if (++digits > 18) return false;
    v = v * 10 + (*text - '0');
  }
  while (*text == ' ' || *text == '\t') ++text;
  if (digits == 0 || *text) return false;
  out = v;
  return true;
}

bool ContainsWord(const char* text, const char* word) {
  const u32 n = sal::StrLen(word);
  for (const char* p = text; *p; ++p) {
    u32 i = 0;
    while (i < n && p[i] && Lower(u8(p[i])) == u8(word[i])) ++i;
    if (i == n) return true;
  }
  return false;
}

}  // namespace

dtl::basic_string<char> FindHeaderValue(const u8* first, const u8* last, const char* token, u32 skip) {
  dtl::basic_string<char> out;
  const u32 n = sal::StrLen(token);
  for (const u8* line = first; line < last;) {
    const u8* end = line;
    while (end < last && *end != '\r' && *end != '\n') ++end;
    if (u32(end - line) >= n) {
      u32 i = 0;
      while (i < n && Lower(line[i]) == Lower(u8(token[i]))) ++i;
      if (i == n) {
        const u8* v = line + n;
        while (v < end && (*v == ' ' || *v == '\t')) ++v;
        for (u32 k = 0; k < skip && v < end; ++k) ++v;
        out.append(reinterpret_cast<const char*>(v), u32(end - v));
        return out;
      }
    }
    line = end;
    while (line < last && (*line == '\r' || *line == '\n')) ++line;
  }
  return out;
}

void CHttpAnswer::Reset(u32 maxBody, bool headRequest) {
  mRaw.clear();
  mBody.clear();
  mStatusText = "";
  mMaxBody = maxBody;
  mStatus = -1;
  mHeaderEnd = -1;
  mContentLength = -1;
  mReceived = 0;
  mTaken = 0;
  mChunkLeft = 0;
  mChunkStage = 0;
  mChunked = false;
  mHead = headRequest;
  mHeaderDone = false;
  mOver = false;
}

void CHttpAnswer::Release() {
  dtl::vector<u8>().swap(mRaw);
  dtl::vector<u8>().swap(mBody);
}

void CHttpAnswer::AppendBody(const u8* data, u32 n) {
  if (n == 0) return;
  // Growth by half again keeps a large download linear; the bound was checked by the caller (the
  // bytes already handed on leave that much less room).
  const u32 need = mBody.size() + n;
  if (need > mBody.capacity()) {
    const u32 room = u32(mMaxBody - mTaken);
    u32 grown = mBody.capacity() + mBody.capacity() / 2;
    if (grown < need) grown = need;
    if (grown < 4096) grown = 4096;
    if (grown > room && need <= room) grown = room;
    mBody.reserve(grown);
  }
  mBody.insert(mBody.end(), data, data + n);
}

bool CHttpAnswer::Feed(const void* data, u32 n) {
  if (mOver) return false;
  const u8* bytes = static_cast<const u8*>(data);
  mReceived += n;
  if (!mHeaderDone || mChunked) {
    // Header bytes and chunk framing: bounded by the header limit beyond the body's bound.
    const u64 bound = 2 * u64(kMaxHeaderBytes) + (mChunked ? u64(mMaxBody) : 0);
    if (u64(mRaw.size()) + n > bound) {
      mOver = true;
      return false;
    }
    mRaw.insert(mRaw.end(), bytes, bytes + n);
    return true;
  }
  if (GetBodyTotal() + n > mMaxBody) {
    mOver = true;
    return false;
  }
  AppendBody(bytes, n);
  return true;
}

s64 CHttpAnswer::TakeDirect(u32 n) {
  if (mOver) return -1;
  mReceived += n;
  if (GetBodyTotal() + n > mMaxBody) {
    mOver = true;
    return -1;
  }
  u64 kept = n;
  if (mContentLength >= 0) {
    const u64 left = u64(mContentLength) > GetBodyTotal() ? u64(mContentLength) - GetBodyTotal() : 0;
    if (kept > left) kept = left;
  }
  mTaken += kept;
  return s64(kept);
}

CHttpAnswer::EResult CHttpAnswer::ParseHeader() {
  mHeaderEnd = FindHeaderEnd(mRaw.data(), mRaw.size());
  if (mHeaderEnd < 0) return mRaw.size() >= kMaxHeaderBytes ? kTooLarge : kWaiting;
  const u8* p = mRaw.data();
  const u8* end = p + mHeaderEnd;
  // "HTTP/1.0 200 OK" or "HTTP/1.1 200 OK".
  static const char kProtocol[] = "HTTP/1.";
  for (u32 i = 0; i < 7; ++i)
    if (p + i >= end || p[i] != u8(kProtocol[i])) return kBadAnswer;
  if (p + 12 > end || !IsDigit(p[7]) || p[8] != ' ' || !IsDigit(p[9]) || !IsDigit(p[10]) || !IsDigit(p[11]))
    return kBadAnswer;
  mStatus = (p[9] - '0') * 100 + (p[10] - '0') * 10 + (p[11] - '0');
  if (mStatus < 100 || mStatus > 599) return kBadAnswer;
  const u8* text = p + 9;
  const u8* line = text;
  while (line < end && *line != '\r' && *line != '\n') ++line;
  mStatusText.assign(reinterpret_cast<const char*>(text), u32(line - text));
  const dtl::basic_string<char> length = FindHeaderValue(line, end, "Content-Length:", 0);
  if (!length.empty() && !ReadCount(length.c_str(), mContentLength)) return kBadAnswer;
  const dtl::basic_string<char> encoding = FindHeaderValue(line, end, "Transfer-Encoding:", 0);
  mChunked = !encoding.empty() && ContainsWord(encoding.c_str(), "chunked");
  mHeaderDone = true;
  // What came after the header block is body (or chunk framing).
  if (!mChunked) {
    const u32 rest = mRaw.size() - u32(mHeaderEnd);
    if (rest > mMaxBody) return kTooLarge;
    AppendBody(mRaw.data() + mHeaderEnd, rest);
    mRaw.clear();
  } else {
    mRaw.erase(mRaw.begin(), mRaw.begin() + mHeaderEnd);
  }
  return kWaiting;
}

CHttpAnswer::EResult CHttpAnswer::ParseChunks(bool closed) {
  u32 at = 0;
  const u8* p = mRaw.data();
  const u32 n = mRaw.size();
  EResult result = kWaiting;
  while (at < n && result == kWaiting) {
    if (mChunkStage == 0 || mChunkStage == 2 || mChunkStage == 3) {
      u32 end = at;
      while (end < n && p[end] != '\n') ++end;
      if (end == n) {
        if (n - at > 1024) result = kBadAnswer;
        break;
      }
      u32 lineEnd = end;
      if (lineEnd > at && p[lineEnd - 1] == '\r') --lineEnd;
      if (mChunkStage == 0) {
        // Hexadecimal size, maybe followed by extensions after ";".
        u64 size = 0;
        u32 digits = 0;
        u32 i = at;
        for (; i < lineEnd; ++i) {
          const u8 c = Lower(p[i]);
          const s32 v = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
          if (v < 0) break;
          if (++digits > 15) return kBadAnswer;
          size = size * 16 + u32(v);
        }
        while (i < lineEnd && (p[i] == ' ' || p[i] == '\t')) ++i;
        if (digits == 0 || (i < lineEnd && p[i] != ';')) return kBadAnswer;
        if (size > u64(mMaxBody) - GetBodyTotal()) return kTooLarge;
        mChunkLeft = size;
        mChunkStage = size == 0 ? 3 : 1;
      } else if (mChunkStage == 2) {
        if (lineEnd != at) return kBadAnswer;
        mChunkStage = 0;
      } else if (lineEnd == at) {
        mChunkStage = 4;  // the empty line after the trailer
        result = kComplete;
      }
      at = end + 1;
    } else if (mChunkStage == 1) {
      const u32 take = u32(u64(n - at) < mChunkLeft ? u64(n - at) : mChunkLeft);
      AppendBody(p + at, take);
      at += take;
      mChunkLeft -= take;
      if (mChunkLeft == 0) mChunkStage = 2;
    } else {
      break;
    }
  }
  mRaw.erase(mRaw.begin(), mRaw.begin() + at);
  if (mChunkStage == 4) return kComplete;
  if (result != kWaiting) return result;
  // A chunked body cut by the end of the connection is not whole.
  return closed ? kBadAnswer : kWaiting;
}

CHttpAnswer::EResult CHttpAnswer::Parse(bool closed) {
  if (mOver) return kTooLarge;
  if (!mHeaderDone) {
    const EResult header = ParseHeader();
    if (header != kWaiting) return header;
    if (!mHeaderDone) return closed ? kBadAnswer : kWaiting;
  }
  // Interim answers (100 Continue) carry no body of their own: the real answer follows.
  if (mStatus >= 100 && mStatus < 200) {
    dtl::vector<u8> rest;
    rest.insert(rest.end(), mBody.begin(), mBody.end());
    const u32 maxBody = mMaxBody;
    const bool head = mHead;
    const u64 received = mReceived;
    Reset(maxBody, head);
    mReceived = received;
    if (!rest.empty() && !Feed(rest.data(), rest.size())) return kTooLarge;
    return Parse(closed);
  }
  // These never carry a body.
  if (mHead || mStatus == 204 || mStatus == 304) return kComplete;
  if (mChunked) return ParseChunks(closed);
  if (mContentLength >= 0) {
    if (u64(mContentLength) > mMaxBody) return kTooLarge;
    if (GetBodyTotal() >= u64(mContentLength)) {
      // Bytes past the announced length belong to nothing we asked for.
      mBody.resize(u32(u64(mContentLength) - mTaken));
      return kComplete;
    }
    return closed ? kBadAnswer : kWaiting;
  }
  // No length: the body runs to the end of the connection.
  return closed ? kComplete : kWaiting;
}

}  // namespace qoz::social::url
