#pragma once
// A resource of the manager's cache: always heap-owned, so that the release of its last reference
// or lock destroys it, and keyed by what it was made from.
#include "qot/hash/THashValue.h"
#include "qot/dtl/any.h"
#include "qot/dtl/pair.h"
#include "res/CRes.h"
#include "res/resFileId.h"

namespace qoz::res {

class CCachedRes : public CRes {
 public:
  enum EKind : s32 {
    kFromFile = 0,      // key: the file id and the file's content hash at load time
    kFromEditable = 1,  // key: the digest of the editable content
  };
  using TFileKey = dtl::pair<resFileId, qot::THashValue<4>>;

  CCachedRes();
  ~CCachedRes() override;

  // "Editable resource", or the full path of the file it was read from.
  const char* GetName() const override;

  void SetFileKey(const resFileId& id, const qot::THashValue<4>& hash);
  void SetEditKey(const qot::THashValue<4>& digest);

  s32 GetKind() const { return mKind; }
  const TFileKey* GetFileKey() const { return mKey.get<TFileKey>(); }
  const qot::THashValue<4>* GetEditKey() const { return mKey.get<qot::THashValue<4>>(); }

  // Cached resources alive in the process: a figure for leak checks and statistics.
  static u32 GetLiveCount() { return sLive; }

 private:
  s32 mKind = kFromFile;
  dtl::any mKey;

  static u32 sLive;
};

}  // namespace qoz::res
