#include "com/kit/CDN_Http.h"

#include <cstdio>
#include <cstdlib>

#include "com/kit/CMasterUploader.h"
#include "qot/hash/base64.h"
#include "qot/hash/hash.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/StrData.h"
#include "sal/crt.h"

namespace qoz::com::kit {

namespace {

void CopyName(char* out, const char* name) {
  const u32 n = name ? sal::StrLen(name) : 0;
  for (u32 i = 0; i < n; ++i) out[i] = name[i];
  out[n] = 0;
}

// The answer's checksum as 32 bits: a number cell, or a text holding a decimal number.
bool ReadChecksum(const res::CEditResRef& cell, u32& out) {
  if (cell.IsEmpty()) return false;
  const res::CEditResRef value = cell.ResolveRef();
  switch (value.GetType()) {
    case res::TYPE_INT:
      out = u32(value.GetInt());
      return true;
    case res::TYPE_UINT:
      out = value.GetUInt();
      return true;
    case res::TYPE_FLOAT: {
      // The reader keeps a whole number past the signed range as a float when a float holds it
      // exactly: a checksum written unsigned arrives so one time in 512.
      const double d = value.GetFloat();
      if (!(d >= -2147483648.0 && d <= 4294967295.0) || d != double(s64(d))) return false;
      out = u32(s64(d));
      return true;
    }
    case res::TYPE_STRING: {
      const char* text = value.AsString("");
      if (!*text) return false;
      char* end = nullptr;
      const long long n = std::strtoll(text, &end, 10);
      if (!end || *end || n < -2147483648LL || n > 4294967295LL) return false;
      out = u32(n);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

CDN_Http::~CDN_Http() {
  while (!mQueries.empty()) DestroyQuery(mQueries.back());
}

void CDN_Http::SetConfig(const TConfigCDN& config) {
  mDirUrl = config.mDirUrl;
  mIpUrl = config.mIpUrl;
}

void CDN_Http::SetLogLevel(s32 level) {
  mLogLevel = level;
  for (TQuery* q : mQueries)
    if (!q->mResult) {
      q->mUploader->SetLogLevel(level);
      break;
    }
}

CDN_Http::TQuery* CDN_Http::Make(const char* resource, const char* url) {
  if (resource && sal::StrLen(resource) >= kResourceChars) return nullptr;
  TQuery* query = new TQuery;
  CopyName(query->mResource, resource);
  query->mUploader = new CMasterUploader;
  query->mUploader->SetUrl(url);
  query->mUploader->SetLogLevel(mLogLevel);
  mQueries.push_back(query);
  return query;
}

void CDN_Http::ChecksumText(const char* text, u32 length, char* out, u32 size) {
  std::snprintf(out, size, "%d", s32(qot::Crc32(text, length)));
}

CDN_Http::TQuery* CDN_Http::Upload(const char* resource, const u8* bytes, u32 length) {
  TQuery* query = Make(resource, mDirUrl.c_str());
  if (!query) return nullptr;
  qot::CDynamicMemOutputStream text(length / 3 * 4 + 8);
  if (length && (!qot::Base64Encode(bytes, length, text) || !text.Write("", 1))) return query;
  const char* base64 = text.mSize ? reinterpret_cast<const char*>(text.mData) : "";
  const u32 base64Length = sal::StrLen(base64);
  char checksum[16];
  ChecksumText(base64, base64Length, checksum, sizeof checksum);
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  root.AddPair(qot::HashStringNS("resource"), res::StrData(query->mResource));
  root.AddPair(qot::HashStringNS("data"), res::StrData(base64, base64Length));
  root.AddPair(qot::HashStringNS("checksum"), res::StrData(checksum));
  query->mUploader->Upload(root, CMasterUploader::TUploadAnswer(this, &CDN_Http::OnUpload));
  return query;
}

CDN_Http::TQuery* CDN_Http::Download(const char* resource) {
  TQuery* query = Make(resource, mDirUrl.c_str());
  if (query) query->mUploader->Download(query->mResource, CMasterUploader::TTreeAnswer(this, &CDN_Http::OnDownload));
  return query;
}

CDN_Http::TQuery* CDN_Http::GetIp() {
  TQuery* query = Make("", mIpUrl.c_str());
  if (query) query->mUploader->GetIp(CMasterUploader::TTreeAnswer(this, &CDN_Http::OnIp));
  return query;
}

CDN_Http::TResultCDN* CDN_Http::GetFirstResult() const {
  for (TQuery* q : mQueries)
    if (q->mResult) return q->mResult;
  return nullptr;
}

void CDN_Http::DestroyResult(TResultCDN* result) {
  if (!result) return;
  if (result->mQuery) {
    DestroyQuery(result->mQuery);
    return;
  }
  delete[] result->mData;
  delete result;
}

void CDN_Http::DestroyQuery(TQuery* query) {
  for (u32 i = 0; i < mQueries.size(); ++i) {
    if (mQueries[i] != query) continue;
    mQueries.erase(mQueries.begin() + i);
    if (query->mResult) {
      delete[] query->mResult->mData;
      delete query->mResult;
    }
    delete query->mUploader;
    delete query;
    return;
  }
}

CDN_Http::TQuery* CDN_Http::Find(void* uploader) const {
  for (TQuery* q : mQueries)
    if (q->mUploader == uploader) return q;
  return nullptr;
}

void CDN_Http::Attach(void* uploader, s32 status, const u8* data, u32 length) {
  TQuery* query = Find(uploader);
  if (!query || query->mResult) return;
  TResultCDN* result = new TResultCDN;
  result->mQuery = query;
  result->mStatus = status;
  if (data) {
    result->mData = new u8[length + 1];
    for (u32 i = 0; i < length; ++i) result->mData[i] = data[i];
    result->mData[length] = 0;
    result->mLength = length;
  }
  CopyName(result->mResource, query->mResource);
  query->mResult = result;
}

void CDN_Http::OnUpload(bool ok, void* key) {
  Attach(key, ok ? eStatus_UploadOk : eStatus_UploadFailed, nullptr, 0);
}

bool CDN_Http::ReadDownloadAnswer(const res::CEditResRef& answer, dtl::vector<u8>& out) {
  out.clear();
  if (answer.IsEmpty()) return false;
  const res::CEditResRef data = answer.Find("data");
  u32 expected = 0;
  if (data.IsEmpty() || !ReadChecksum(answer.Find("checksum"), expected)) return false;
  const res::CEditResRef text = data.ResolveRef();
  if (text.GetType() != res::TYPE_STRING) return false;
  const res::StrData chars = text.GetString();
  // Bounded before decoding: base64 takes four characters for three bytes.
  if (chars.mLength > (kMaxDownloadBytes + 2) / 3 * 4) return false;
  if (qot::Crc32(chars.mStr, chars.mLength) != expected) return false;
  qot::CDynamicMemOutputStream bytes(chars.mLength / 4 * 3 + 4);
  if (chars.mLength && !qot::Base64Decode(chars.mStr, chars.mLength, bytes)) return false;
  if (bytes.mSize > kMaxDownloadBytes) return false;
  out.assign(bytes.mData, bytes.mData + bytes.mSize);
  return true;
}

void CDN_Http::OnDownload(bool ok, const res::CEditResRef& answer, void* key) {
  dtl::vector<u8> bytes;
  if (!ok || !ReadDownloadAnswer(answer, bytes)) {
    Attach(key, eStatus_DownloadFailed, nullptr, 0);
    return;
  }
  static const u8 kNone = 0;
  Attach(key, eStatus_DownloadOk, bytes.empty() ? &kNone : bytes.data(), bytes.size());
}

void CDN_Http::OnIp(bool ok, const res::CEditResRef& answer, void* key) {
  if (!ok) {
    Attach(key, eStatus_IpFailed, nullptr, 0);
    return;
  }
  const res::CEditResRef ip = answer.Find("ip");
  if (ip.IsEmpty()) {
    Attach(key, eStatus_IpKnown, nullptr, 0);
    return;
  }
  const char* text = ip.AsString("");
  u32 n = sal::StrLen(text);
  if (n > kMaxIpChars) n = kMaxIpChars;
  Attach(key, eStatus_IpKnown, reinterpret_cast<const u8*>(text), n);
}

}  // namespace qoz::com::kit
