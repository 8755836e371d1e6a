#pragma once
// The answer to one HTTP request of the URL services, read as its bytes arrive. The server is
// outside the game: the header block and the body are bounded, HTTP/1.0 and 1.1 status lines are
// both taken, a body comes with a Content-Length, in chunks, or up to the end of the connection,
// and a read never trusts a length it was told beyond what really arrived.
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::social::url {

class CHttpAnswer {
 public:
  // A header block longer than this is not an answer of a web server.
  static constexpr u32 kMaxHeaderBytes = 64u * 1024u;
  static constexpr u32 kMaxDownloadBytes = 64u * 1024u * 1024u;
  static constexpr u32 kMaxJsonBytes = 64u * 1024u;

  enum EResult : u32 {
    kWaiting = 0,     // more bytes are needed
    kComplete = 1,    // the body (maybe empty) is whole
    kBadAnswer = 2,   // not an HTTP answer, a header block or chunk framing that cannot be read
    kTooLarge = 3,    // the header block or the body is over its bound
  };

  // Starts a new answer. headRequest: the answer to a HEAD carries no body whatever it announces.
  void Reset(u32 maxBody, bool headRequest);
  // Takes received bytes; false when the answer is already over a bound (the bytes are dropped).
  bool Feed(const void* data, u32 n);
  // Reads what arrived; closed: the server has ended the connection (the end of a body without a
  // length, or of an answer cut short).
  EResult Parse(bool closed);

  // -1 until the status line is read.
  s32 GetStatus() const { return mStatus; }
  // The status line after the protocol ("404 Not Found"); empty until read.
  const dtl::basic_string<char>& GetStatusText() const { return mStatusText; }
  // -1 when the answer announced none.
  s64 GetContentLength() const { return mContentLength; }
  // Offset of the first byte after the header block, -1 until found.
  s32 GetHeaderEnd() const { return mHeaderEnd; }
  bool IsChunked() const { return mChunked; }
  // The body so far (whole once Parse answered kComplete), less what TakeBody handed on.
  const dtl::vector<u8>& GetBody() const { return mBody; }
  dtl::vector<u8>& GetBody() { return mBody; }
  // The body's bytes held so far have been handed on (a download written as it arrives): they
  // still count against the bound and the announced length, but are no longer kept.
  void TakeBody() {
    mTaken += mBody.size();
    mBody.clear();
  }
  // The body's next bytes may be received straight into the caller's storage (TakeDirect): the
  // header is read, the body is neither chunked nor held here, and no bound is passed.
  bool TakesBodyDirect() const { return mHeaderDone && !mChunked && !mHead && !mOver && mBody.empty() && mStatus >= 200; }
  // n body bytes received into the caller's storage, counted as Feed and TakeBody would: answers how
  // many of them are body (bytes past the announced length belong to nothing we asked for), -1
  // when they pass the bound. Parse then tells whether the body is whole.
  s64 TakeDirect(u32 n);
  // Body bytes so far, those handed on included.
  u64 GetBodyTotal() const { return mTaken + mBody.size(); }
  // Releases the storage of the bytes and of the body.
  void Release();
  // Bytes taken so far, header included.
  u64 GetReceived() const { return mReceived; }

 private:
  EResult ParseHeader();
  EResult ParseChunks(bool closed);
  void AppendBody(const u8* data, u32 n);

  dtl::vector<u8> mRaw;   // the header block, then (chunked) the framing not yet decoded
  dtl::vector<u8> mBody;
  dtl::basic_string<char> mStatusText;
  u32 mMaxBody = 0;
  s32 mStatus = -1;
  s32 mHeaderEnd = -1;
  s64 mContentLength = -1;
  u64 mReceived = 0;
  u64 mTaken = 0;         // body bytes handed on by TakeBody
  u64 mChunkLeft = 0;     // bytes of the current chunk still to come
  u32 mChunkStage = 0;    // 0 size line, 1 data, 2 line end after data, 3 trailer, 4 done
  bool mChunked = false;
  bool mHead = false;
  bool mHeaderDone = false;
  bool mOver = false;
};

// The value of the first header line whose name is the token (letter case ignored), without its
// leading blanks, up to the line's end; empty when absent. first..last are the header bytes.
dtl::basic_string<char> FindHeaderValue(const u8* first, const u8* last, const char* token, u32 skip);

}  // namespace qoz::social::url
