#pragma once
// HTTP results: the response's header and body bytes, its expected length and an error text. The
// kinds that read a body as JSON, XML or collected multicast answers need the resource module, which
// loads after the runtime: it installs them through SetHttpResultFactory.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::res {
class CRes;
class CResLock;
class EditRes;
}  // namespace qoz::res

namespace qoz::qot {

enum EHttpResultKind : s32 { eHttpResult_JSON = 0, eHttpResult_XML = 1, eHttpResult_MCAST = 2, eHttpResult_Plain = 3 };

class CHttpResult : public dtl::CRefCount {
 public:
  ~CHttpResult() override = default;

  virtual void Clear() {
    mBody.clear();
    mHeader.clear();
  }
  virtual void SetRes(res::CRes* resource) { (void)resource; }
  // JSON kind: the body parsed into the resource.
  virtual void GetEditRes(res::EditRes* resource) { (void)resource; }
  // XML kind: whether the body is an XML document, converted into the target when one is given.
  virtual bool Parse(res::EditRes* target) {
    (void)target;
    return false;
  }
  // Multicast kind: a lock on the collected answers.
  virtual bool GetRes(res::CResLock& lock) {
    (void)lock;
    return false;
  }
  // Multicast kind: records one answer's headers under their names unless an equal answer is
  // already there; true when it was new.
  virtual bool RecordAnswer(const dtl::vector<HashStringNS>& names, const u8* bytes, u32 size) {
    (void)names, (void)bytes, (void)size;
    return false;
  }

  dtl::vector<u8> mBody;
  dtl::vector<u8> mHeader;
  s32 mReceived = 0;
  s32 mExpected = -1;  // -1 unknown, 0 chunked, else the content length
  dtl::string mError;
};

// Makes the result of one kind; null when it cannot. Without a factory every kind is plain.
using THttpResultFactory = CHttpResult* (*)(s32 kind);
void SetHttpResultFactory(THttpResultFactory factory);
CHttpResult* CreateHttpResult(s32 kind);

}  // namespace qoz::qot

namespace qoz {

class qotHttpResult {
 public:
  qotHttpResult() = default;
  explicit qotHttpResult(qot::CHttpResult* result) : mResult(result) {}

  bool IsValid() const { return mResult.get() != nullptr; }
  void Reset() { mResult.reset(); }
  qot::CHttpResult* Get() const { return mResult.get(); }

  // Releases the held result and creates a plain one; false when it cannot be made.
  bool Create();
  void AppendHeader(const void* bytes, u32 n);
  void AppendBody(const void* bytes, u32 n);
  void SetError(const char* text);
  void SetContentLength(s32 n);
  s32 GetContentLength() const { return mResult ? mResult->mExpected : 0; }
  s32 GetReceived() const { return mResult ? mResult->mReceived : 0; }
  const u8* GetHeader(u32& size) const;
  const u8* GetBody(u32& size) const;
  const char* GetError() const { return mResult ? mResult->mError.c_str() : ""; }
  void ClearBody();

  void GetEditRes(res::EditRes* resource) const {
    if (mResult) mResult->GetEditRes(resource);
  }
  bool Parse(res::EditRes* target) const { return mResult ? mResult->Parse(target) : false; }
  bool GetRes(res::CResLock& lock) const { return mResult ? mResult->GetRes(lock) : false; }
  void SetRes(res::CRes* resource) const {
    if (mResult) mResult->SetRes(resource);
  }

 private:
  dtl::CRefPtr<qot::CHttpResult> mResult;
};

}  // namespace qoz
