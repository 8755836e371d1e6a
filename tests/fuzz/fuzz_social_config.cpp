// The publishers' configuration dictionaries come with the community document, which may come by
// content download: whatever a document holds (a binary resource or its text form), read as the
// Facebook publisher's "FacebookConfiguration", gives a timing of the three there are, a picture
// size a picture may have, bounded texts and wait limits, and no crash.
#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "Social/SocialConfig.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "sal/crt.h"

using namespace qoz;
using social::facebook::CFacebookPublisher;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  CFacebookPublisher* publisher = CFacebookPublisher::GetInstance();
  publisher->LoadConfiguration(root);
  if (publisher->mPopUpTiming < 0 || publisher->mPopUpTiming > 2) abort();
  if (publisher->mPictureWidth > CFacebookPublisher::kMaxPictureSide ||
      publisher->mPictureHeight > CFacebookPublisher::kMaxPictureSide)
    abort();
  if (publisher->mAppId.size() > social::config::kMaxText || publisher->mSecret.size() > social::config::kMaxText) abort();
  if (publisher->GetOwnUser() == nullptr) abort();
  // The readers on their own, on every cell of the root.
  for (u32 i = 0; root.GetType() == res::TYPE_DICT && i < root.GetSize(); ++i) {
    const resLock cell = root.DictVal(i);
    dtl::basic_string<char> text;
    u32 value = 0;
    if (social::config::ReadText(cell, text) && text.size() > social::config::kMaxText) abort();
    social::config::ReadUnsigned(cell, value);
    const qot::HashStringNS id = social::config::ReadId(cell);
    if (id.c_str() && sal::StrLen(id.c_str()) > social::config::kMaxName) abort();
    social::config::Dict(root, "FacebookConfiguration");
  }
  CFacebookPublisher::DestroyInstance();
  return 0;
}
