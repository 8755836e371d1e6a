#include "qot/io/RemoteFileProtocol.h"

#include <cstring>

#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/streams/ECompression.h"

namespace qoz::qot::io::remote {

void PutU32(std::vector<u8>& out, u32 value) {
  const u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
  out.insert(out.end(), bytes, bytes + 4);
}

void PutText(std::vector<u8>& out, const char* text, u32 length) {
  PutU32(out, length);
  out.insert(out.end(), reinterpret_cast<const u8*>(text), reinterpret_cast<const u8*>(text) + length);
}

void PutFileRecord(std::vector<u8>& out, const TFileInfo& info) {
  for (u32 w : info.mHash.mWords) PutU32(out, w);
  PutU32(out, info.mSize);
  PutU32(out, info.mDate.mWords[0]);
  PutU32(out, info.mDate.mWords[1]);
}

u32 GetU32(const u8* at) { return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24; }

bool IsServablePath(const char* path, u32 length) {
  if (length == 0 || length > kMaxPathBytes) return false;
  if (path[0] == '/') return false;
  if (length >= 2 && path[1] == ':') return false;
  u32 segment = 0;
  for (u32 i = 0; i <= length; ++i) {
    if (i < length && (path[i] == '\\' || path[i] == 0)) return false;
    if (i == length || path[i] == '/') {
      if (i - segment == 2 && path[segment] == '.' && path[segment + 1] == '.') return false;
      segment = i + 1;
    }
  }
  return true;
}

void EncodeListing(const TListing& listing, std::vector<u8>& out) {
  PutU32(out, u32(listing.size()));
  for (const TListedFolder& folder : listing) {
    PutText(out, folder.mPath.data(), u32(folder.mPath.size()));
    PutU32(out, u32(folder.mFiles.size()));
    for (const TListedFile& file : folder.mFiles) {
      PutText(out, file.mName.data(), u32(file.mName.size()));
      PutFileRecord(out, file.mInfo);
    }
  }
}

namespace {
struct TReader {
  const u8* mAt;
  const u8* mEnd;
  u64 Left() const { return u64(mEnd - mAt); }
  bool U32(u32& v) {
    if (Left() < 4) return false;
    v = GetU32(mAt);
    mAt += 4;
    return true;
  }
  bool Text(std::string& text, u32 maxBytes) {
    u32 n;
    if (!U32(n) || n > maxBytes || n > Left()) return false;
    text.assign(reinterpret_cast<const char*>(mAt), n);
    mAt += n;
    return true;
  }
  bool Record(TFileInfo& info) {
    if (Left() < kFileRecordBytes) return false;
    for (u32& w : info.mHash.mWords) U32(w);
    U32(info.mSize);
    U32(info.mDate.mWords[0]);
    U32(info.mDate.mWords[1]);
    return true;
  }
};
}  // namespace

bool DecodeListing(const u8* data, u32 size, TListing& out) {
  out.clear();
  TReader in{data, data + size};
  u32 folders;
  // A folder takes at least its path count and its file count.
  if (!in.U32(folders) || u64(folders) * 8 > in.Left()) return false;
  out.resize(folders);
  for (TListedFolder& folder : out) {
    u32 files;
    if (!in.Text(folder.mPath, kMaxPathBytes) || !in.U32(files) || u64(files) * (4 + kFileRecordBytes) > in.Left())
      return out.clear(), false;
    folder.mFiles.resize(files);
    for (TListedFile& file : folder.mFiles)
      if (!in.Text(file.mName, kMaxNameBytes) || !in.Record(file.mInfo)) return out.clear(), false;
  }
  if (in.Left() != 0) return out.clear(), false;
  return true;
}

bool Compress(const void* data, u32 size, u32 level, std::vector<u8>& out) {
  CDynamicMemOutputStream buffer(size / 2 + 64);
  u32 length = 0;
  {
    const u32 clamped = level > u32(kCompressionBest) ? u32(kCompressionBest) : level;
    CCompressedOutputStream compressor(&buffer, clamped, kCompressionZlib);
    if (size && compressor.Write(data, size) != size) return false;
    if (!compressor.Finish()) return false;
    // The writer ends another (empty) stream when it goes: that is not part of this payload.
    length = buffer.mSize;
  }
  if (length) out.insert(out.end(), buffer.mData, buffer.mData + length);
  return length != 0;
}

bool DecompressAll(const void* data, u32 size, u32 maxPlain, std::vector<u8>& out) {
  out.clear();
  CMemInputStream source(data, size);
  CCompressedInputStream in(&source);
  u8 piece[1 << 16];
  for (;;) {
    const u32 n = in.Read(piece, sizeof piece);
    if (in.HasError()) return false;
    if (n == 0) break;
    if (out.size() + n > maxPlain) return false;
    out.insert(out.end(), piece, piece + n);
  }
  return source.mPosition == source.mSize;
}

bool DecompressExactly(const void* data, u32 size, u32 plainSize, std::vector<u8>& out) {
  out.assign(plainSize, 0);
  CMemInputStream source(data, size);
  CCompressedInputStream in(&source);
  u32 got = 0;
  while (got < plainSize) {
    const u32 n = in.Read(out.data() + got, plainSize - got);
    if (in.HasError() || n == 0) break;
    got += n;
  }
  // Stored streams end where their bytes end, and a package keeps them padded: bytes past the
  // announced length are not content.
  if (in.HasError() || got != plainSize) return out.clear(), false;
  return true;
}

u64 CompressedBound(u64 plainSize) {
  const u64 blocks = plainSize / CCompressedOutputStream::kBlockSize + 1;
  return 4 + blocks * 16 + plainSize + plainSize / 1000 + 64;
}

void EncodeChanges(const std::vector<TChange>& changes, std::vector<u8>& out) {
  PutU32(out, kWordFSUP);
  PutU32(out, u32(changes.size()));
  for (const TChange& change : changes) {
    PutText(out, change.mPath.data(), u32(change.mPath.size()));
    PutU32(out, u32(change.mKind));
    PutU32(out, change.mInfo.mDate.mWords[0]);
    PutU32(out, change.mInfo.mDate.mWords[1]);
    PutU32(out, change.mInfo.mSize);
    for (u32 w : change.mInfo.mHash.mWords) PutU32(out, w);
  }
}

// ---- the server's request reader ----

u32 CRequestReader::Feed(const u8* data, u32 size, u64 nowMs) {
  const u64 room = Room();
  if (size > room) size = u32(room);
  if (size == 0) return 0;
  if (Held() == 0 && mSkip == 0) StartRequest(nowMs);
  Compact();
  mIn.insert(mIn.end(), data, data + size);
  return size;
}

u64 CRequestReader::Room() const {
  const u64 biggest = 16 + u64(kMaxPathBytes) + mMaxPutBytes;
  return Held() >= biggest ? 0 : biggest - Held();
}

void CRequestReader::StartRequest(u64 nowMs) {
  mSince = nowMs;
  mPayloadWait = false;
}

void CRequestReader::StartPayload(u64 nowMs) {
  mPayloadSince = nowMs;
  mPayloadWait = true;
}

void CRequestReader::Compact() {
  if (mAt == 0) return;
  if (mAt == mIn.size()) {
    mIn.clear();
    mAt = 0;
  } else if (mAt >= (1u << 16) && mAt * 2 >= mIn.size()) {
    mIn.erase(mIn.begin(), mIn.begin() + std::ptrdiff_t(mAt));
    mAt = 0;
  }
}

bool CRequestReader::Next(TRequest& out, u64 nowMs) {
  out = TRequest();
  for (;;) {
    if (mSkip) {
      const u64 n = Held() < mSkip ? Held() : mSkip;
      mAt += size_t(n);
      mSkip -= n;
      if (mSkip) return false;
      StartRequest(nowMs);
    }
    const size_t held = Held();
    if (held == 0) {
      Compact();
      return false;
    }
    const u8* at = mIn.data() + mAt;
    if (held < 4) return false;
    const u32 word = GetU32(at);
    if (word != kWordLIST && word != kWordGET && word != kWordPUT && word != kWordFSUP) {
      // Not a request: the word alone is dropped.
      mAt += 4;
      StartRequest(nowMs);
      continue;
    }
    if (held < 8) return false;
    out.mArgument = GetU32(at + 4);
    auto finish = [&](size_t used, EKind kind) {
      mAt += used;
      out.mKind = kind;
      StartRequest(nowMs);
      return true;
    };
    if (word == kWordLIST) return finish(8, eList);
    if (word == kWordFSUP) return finish(8, eRefused);
    if (held < 12) return false;
    const u32 pathBytes = GetU32(at + 8);
    if (pathBytes > kMaxPathBytes) {
      // Refused, and the rest of the request is passed over as it comes.
      mSkip = word == kWordGET ? u64(pathBytes) : u64(pathBytes) + 4 + out.mArgument;
      StartPayload(nowMs);
      mAt += 12;
      out.mKind = eRefused;
      return true;
    }
    if (word == kWordGET) {
      if (held < 12 + size_t(pathBytes)) return false;
      out.mPath.assign(reinterpret_cast<const char*>(at + 12), pathBytes);
      return finish(12 + pathBytes, IsServablePath(out.mPath.data(), pathBytes) ? eGet : eRefused);
    }
    // PUT: payload length, path, plain length, payload.
    const size_t head = 16 + size_t(pathBytes);
    if (held < head) return false;
    out.mPlainSize = GetU32(at + 12 + pathBytes);
    if (out.mArgument > mMaxPutBytes || out.mPlainSize > mMaxPutBytes) {
      mSkip = out.mArgument;
      StartPayload(nowMs);
      mAt += head;
      out.mKind = eRefused;
      return true;
    }
    if (!mPayloadWait) StartPayload(nowMs);
    if (held < head + out.mArgument) return false;
    out.mPath.assign(reinterpret_cast<const char*>(at + 12), pathBytes);
    out.mPayload.assign(at + head, at + head + out.mArgument);
    return finish(head + out.mArgument, IsServablePath(out.mPath.data(), pathBytes) ? ePut : eRefused);
  }
}

bool CRequestReader::Stalled(u64 nowMs) const {
  if (Held() == 0 && mSkip == 0) return false;
  if (mPayloadWait) return nowMs > mPayloadSince && nowMs - mPayloadSince > kPayloadWaitMs;
  return nowMs > mSince && nowMs - mSince > kArgumentWaitMs;
}

}  // namespace qoz::qot::io::remote
