#pragma once
// The bytes of the remote file link between a file server (CFileSystemServer) and a remote file
// system (CRemoteFileSystem), one TCP connection per client. Every integer is a little-endian u32;
// a path is a u32 byte count and that many bytes, no NUL. Message words spell four characters from
// the most significant byte down, so their bytes travel reversed ("PVER" arrives as 52 45 56 50).
//
//   greeting    server: PVER, version 3
//   LIST        client: LIST, id                    server: LIST, id, length, payload
//   GET         client: GET, id, path               server: GET, id, length, payload
//   PUT         client: PUT, length, path, plain length, payload   (no answer when it succeeds)
//   FSUP        server: FSUP, count, {path, kind, date, size, hash} (plain, to every client)
//   failure     server: the request's second word, then ERR
//
// Payloads are one whole compressed stream each (zlib). A listing payload holds the folder count,
// then per folder its path, its file count and per file its name, hash (16 bytes), size and date
// (8 bytes). Folders come depth first from the root; a folder with no file of its own is left out.
#include <string>
#include <vector>

#include "qot/TDateTime.h"
#include "qot/hash/THashValue.h"
#include "qot/io/CFileId.h"
#include "qot/types.h"
#include "sal/sal_enums.h"

namespace qoz::qot::io::remote {

constexpr u32 kWordPVER = 0x50564552;
constexpr u32 kWordLIST = 0x4c495354;
constexpr u32 kWordGET = 0x47455400;
constexpr u32 kWordPUT = 0x50555400;
constexpr u32 kWordFSUP = 0x46535550;
constexpr u32 kWordERR = 0x45525200;
constexpr u32 kProtocolVersion = 3;

// Request paths and change paths fit 512-byte buffers with their NUL; listing names 1024 bytes.
constexpr u32 kMaxPathBytes = 511;
constexpr u32 kMaxNameBytes = 1023;
// How long the rest of a request may take once its first word came.
constexpr u32 kArgumentWaitMs = 1000;
constexpr u32 kPayloadWaitMs = 10000;
// A file record: hash, size, date. A change entry after its path: kind, date, size, hash.
constexpr u32 kFileRecordBytes = 16 + 4 + 8;
constexpr u32 kChangeRecordBytes = 4 + 8 + 4 + 16;

struct TFileInfo {
  u32 mSize = 0;
  THashValue<4> mHash;
  TDateTime mDate;
  // Known to the server: a size or a date.
  bool IsKnown() const { return mSize != 0 || mDate.Packed() != 0; }
};

struct TListedFile {
  std::string mName;
  TFileInfo mInfo;
};
struct TListedFolder {
  std::string mPath;
  std::vector<TListedFile> mFiles;
};
using TListing = std::vector<TListedFolder>;

struct TChange {
  std::string mPath;
  sal_enums::EFileUpdateType mKind = sal_enums::FILE_UPDATE_CHANGED;
  TFileInfo mInfo;
};

// Little-endian writers over a byte vector.
void PutU32(std::vector<u8>& out, u32 value);
void PutText(std::vector<u8>& out, const char* text, u32 length);
void PutFileRecord(std::vector<u8>& out, const TFileInfo& info);
u32 GetU32(const u8* at);

// Whether a path a peer sent may name a file below the served tree: relative, no "..", no drive,
// no backslash or NUL, at most kMaxPathBytes.
bool IsServablePath(const char* path, u32 length);

// The plain listing bytes (before compression).
void EncodeListing(const TListing& listing, std::vector<u8>& out);
// Reads plain listing bytes. Every count is checked against the bytes left before anything is
// kept; names over kMaxNameBytes or folder paths over kMaxPathBytes refuse the whole listing.
bool DecodeListing(const u8* data, u32 size, TListing& out);

// A whole compressed stream of the bytes (zlib, level 0..2), appended to out.
bool Compress(const void* data, u32 size, u32 level, std::vector<u8>& out);
// The first plainSize bytes of a compressed stream; false when the stream is damaged or ends early.
bool DecompressExactly(const void* data, u32 size, u32 plainSize, std::vector<u8>& out);
// A whole compressed stream's content, at most maxPlain bytes.
bool DecompressAll(const void* data, u32 size, u32 maxPlain, std::vector<u8>& out);
// The most bytes a compressed stream of plainSize bytes takes (header, block words, deflate's
// worst case).
u64 CompressedBound(u64 plainSize);

// The change message, whole.
void EncodeChanges(const std::vector<TChange>& changes, std::vector<u8>& out);

// The request reader of the server side: bytes of one client in, whole requests out. It holds at
// most one request's bytes (a PUT payload up to its cap) and never waits: Stalled says when the
// request begun has taken longer than its limits.
class CRequestReader {
 public:
  enum EKind : u32 { eNone = 0, eList, eGet, ePut, eRefused };
  struct TRequest {
    EKind mKind = eNone;
    // The second word: request id, or a PUT's payload length.
    u32 mArgument = 0;
    std::string mPath;
    u32 mPlainSize = 0;
    std::vector<u8> mPayload;
  };

  explicit CRequestReader(u32 maxPutBytes) : mMaxPutBytes(maxPutBytes) {}

  // Takes bytes that arrived at `nowMs`, as many as Room allows; answers how many it took.
  u32 Feed(const u8* data, u32 size, u64 nowMs);
  // Bytes it takes now: what the biggest request allowed (a PUT of the cap with the longest path)
  // still lacks. A reader never holds more than that request, however much a peer sends at once.
  u64 Room() const;
  // The next whole request, if any. eRefused carries the argument word to answer with a failure.
  bool Next(TRequest& out, u64 nowMs);
  // A request begun and not finished within its limits: the argument word 1000 ms after the
  // message word (also a path and a PUT's plain length), the PUT payload 10,000 ms after that.
  bool Stalled(u64 nowMs) const;
  // Bytes held for the request under way.
  size_t Held() const { return mIn.size() - mAt; }

 private:
  void Compact();
  void StartRequest(u64 nowMs);
  void StartPayload(u64 nowMs);

  std::vector<u8> mIn;
  size_t mAt = 0;
  u64 mSkip = 0;
  u32 mMaxPutBytes;
  // When the request under way began, and when its payload (or what is passed over) began.
  u64 mSince = 0;
  u64 mPayloadSince = 0;
  bool mPayloadWait = false;
};

}  // namespace qoz::qot::io::remote
