#pragma once
// One HTTP exchange with the content-delivery service at a time: upload a JSON document (POST to
// the base URL), download a named file (GET of the base URL + "?resource=" + name, a JSON answer),
// or ask for the caller's public address (GET of the base URL, the body taken as text and handed
// on as {"ip": text}). Every start ends the exchange in progress and forgets its answer targets;
// each answer target is called at most once, with the uploader's own address as the key.
//
// The service is reached over https, its certificate and host name checked; plain http only to the
// loopback address ("127.x.x.x", "localhost"), where the test and local services run. A URL of
// another form does not start.
#include "qot/dtl/delegate.h"
#include "qot/types.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz {

class CMasterUploader {
 public:
  using TUploadAnswer = dtl::delegate<void(bool ok, void* key)>;
  using TTreeAnswer = dtl::delegate<void(bool ok, const res::CEditResRef& answer, void* key)>;
  // The most of an address answer's body taken as text.
  static constexpr u32 kMaxIpText = 1023;
  // Answers longer than this fail unread.
  static constexpr u32 kMaxAnswerBytes = 1u << 20;

  CMasterUploader();
  ~CMasterUploader();
  CMasterUploader(const CMasterUploader&) = delete;
  CMasterUploader& operator=(const CMasterUploader&) = delete;

  void SetUrl(const char* url);
  const char* GetUrl() const;
  void SetLogLevel(s32 level);
  s32 GetLogLevel() const;

  // 1 when the exchange started, 0 otherwise (the answer target is then not kept).
  s32 Upload(const res::CEditResRef& tree, const TUploadAnswer& answer);
  s32 Download(const char* resource, const TTreeAnswer& answer);
  // A POST of the JSON document whose JSON answer goes to the target, with ok for {"status": 0}.
  s32 Post(const res::CEditResRef& tree, const TTreeAnswer& answer);
  s32 GetIp(const TTreeAnswer& answer);
  // Whether an exchange is in progress.
  bool IsBusy() const;

  // True when the URL may be used: https, or plain http to the loopback address.
  static bool IsUrlAllowed(const char* url);

  struct TData;

 private:
  TData* mData;
};

}  // namespace qoz
