#pragma once
// The content-delivery client: any number of exchanges with the content service at once, each a
// query with an uploader of its own, answered by a result record that the user polls for
// (GetFirstResult) and destroys after handling it. Uploaded bytes travel as base64 text with the
// CRC-32 of that text as a signed decimal; a downloaded file is taken only when its text matches
// its checksum. The checksum guards against damage on the way, not against a forger: whoever can
// write the service's files can write matching checksums, which is why the service is reached over
// https (CMasterUploader).
//
// Answers are bounded before they are decoded: a downloaded file at most kMaxDownloadBytes, an
// address at most 127 characters.
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz {
class CMasterUploader;
class resLock;
}
namespace qoz::res {
class CEditResRef;
}

namespace qoz::com::kit {

class CDN_Http {
 public:
  struct TConfigCDN {
    // "Server", "DirUri" and "IpUri" each keep at most this many characters.
    static constexpr u32 kMaxPart = 1023;

    dtl::string mDirUrl;
    dtl::string mIpUrl;

    // "http://" + "Server" + "DirUri" and "http://" + "Server" + "IpUri", joined as they stand; a
    // "Server" that already names its scheme ("http://" or "https://") keeps it. A missing text
    // counts as empty.
    void Load(const resLock& config);
  };

  enum EStatus : s32 {
    eStatus_UploadOk = 0,
    eStatus_UploadFailed = 1,
    eStatus_IpKnown = 2,
    eStatus_IpFailed = 3,
    eStatus_DownloadOk = 4,
    eStatus_DownloadFailed = 5,
  };

  static constexpr u32 kResourceChars = 128;
  static constexpr u32 kMaxIpChars = 127;
  static constexpr u32 kMaxDownloadBytes = 64 * 1024;

  struct TQuery;
  struct TResultCDN {
    TQuery* mQuery = nullptr;
    s32 mStatus = eStatus_DownloadFailed;
    // Engine memory, owned; null without data.
    u8* mData = nullptr;
    u32 mLength = 0;
    char mResource[kResourceChars] = {};
  };
  struct TQuery {
    CMasterUploader* mUploader = nullptr;
    TResultCDN* mResult = nullptr;
    // Empty for an address lookup.
    char mResource[kResourceChars] = {};
  };

  CDN_Http() = default;
  ~CDN_Http();
  CDN_Http(const CDN_Http&) = delete;
  CDN_Http& operator=(const CDN_Http&) = delete;

  void SetConfig(const TConfigCDN& config);
  const dtl::string& GetDirUrl() const { return mDirUrl; }
  const dtl::string& GetIpUrl() const { return mIpUrl; }
  // Kept for later queries, and given to the uploader of the oldest query still waiting.
  void SetLogLevel(s32 level);
  s32 GetLogLevel() const { return mLogLevel; }

  // Each makes a query, starts its exchange and answers it at once. A query whose exchange could
  // not start never gets a result: its user destroys it after a time-out of its own. Null only for
  // a name that does not fit kResourceChars.
  TQuery* Upload(const char* resource, const u8* bytes, u32 length);
  TQuery* Download(const char* resource);
  TQuery* GetIp();

  // The result of the first query, in query order, that has one; null when none has.
  TResultCDN* GetFirstResult() const;
  // Removes the query the result answers, with its uploader, the result and its data.
  void DestroyResult(TResultCDN* result);
  // Removes the query with its result (if any) and its uploader. An unknown query is ignored.
  void DestroyQuery(TQuery* query);
  u32 GetQueryCount() const { return mQueries.size(); }
  const dtl::vector<TQuery*>& GetQueries() const { return mQueries; }

  // The download answer's file: its "data" text checked against "checksum" (a decimal string or a
  // number, both taken as 32 bits) and decoded. False for a missing or mismatched text, one that is
  // not base64, or a file past kMaxDownloadBytes.
  static bool ReadDownloadAnswer(const res::CEditResRef& answer, dtl::vector<u8>& out);
  // The CRC-32 of the text as the service writes it: signed decimal.
  static void ChecksumText(const char* text, u32 length, char* out, u32 size);

 private:
  TQuery* Make(const char* resource, const char* url);
  TQuery* Find(void* uploader) const;
  void Attach(void* uploader, s32 status, const u8* data, u32 length);
  void OnUpload(bool ok, void* key);
  void OnDownload(bool ok, const res::CEditResRef& answer, void* key);
  void OnIp(bool ok, const res::CEditResRef& answer, void* key);

  dtl::vector<TQuery*> mQueries;
  dtl::string mDirUrl;
  dtl::string mIpUrl;
  s32 mLogLevel = 0;
};

}  // namespace qoz::com::kit
