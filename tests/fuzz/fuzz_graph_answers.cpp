// The social network's answers are outside data: whatever body comes back for a login, "/me", the
// friends query or a dialog, and whatever the token cache file holds, is read within its bounds (rows,
// texts, ids, permissions), and the friends answer fills the publisher's list with at most the rows
// the reader allows, one record per id. The first byte chooses the reader.
#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "Social/facebook/CFacebookPublisherInternal.h"
#include "Social/facebook/SocialSdk.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;
namespace sdk = social::sdk;
using social::facebook::CFacebookPublisher;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sReady = (fuzzres::ReadyGameRuntime(), qot::CHStrMgr::Init(), true);
  (void)sReady;
  if (size < 1 || size > sdk::kMaxAnswerBytes) return 0;
  const u8* body = data + 1;
  const u32 n = u32(size - 1);
  switch (data[0] % 6) {
    case 0: {
      dtl::vector<sdk::TFriendRow> rows;
      bool found = false;
      sdk::ReadFriendRows(body, n, rows, found);
      if (rows.size() > sdk::kMaxRows || (!found && !rows.empty())) abort();
      for (const sdk::TFriendRow& row : rows)
        if (row.mId.empty() || row.mId.size() > sdk::kMaxIdBytes || row.mName.size() > sdk::kMaxNameBytes ||
            row.mPresence.size() > sdk::kMaxNameBytes)
          abort();
      // The same answer through the back end into the publisher's list.
      CFacebookPublisher* publisher = CFacebookPublisher::GetInstance();
      social::facebook::CFacebookPublisherInternal_SDK backEnd;
      backEnd.addFriendsFrom(body, n, false);
      if (publisher->GetFriendList().size() > rows.size()) abort();
      for (const auto& record : publisher->GetFriendList())
        if (publisher->FindFriend(record.mId.c_str()) == nullptr) abort();
      CFacebookPublisher::DestroyInstance();
      break;
    }
    case 1: {
      sdk::TText id, name;
      if (sdk::ReadUser(body, n, id, name) && (id.empty() || id.size() > sdk::kMaxIdBytes || name.size() > sdk::kMaxNameBytes))
        abort();
      break;
    }
    case 2: {
      sdk::TText token;
      s64 expires = 0;
      sdk::TTexts permissions;
      if (sdk::ReadToken(body, n, token, expires, permissions) &&
          (token.empty() || token.size() > sdk::kMaxTokenBytes || expires <= 0 || permissions.size() > sdk::kMaxPermissions))
        abort();
      break;
    }
    case 3: {
      const s32 result = sdk::ReadDialogResult(body, n);
      if (result < -1 || result > 1) abort();
      break;
    }
    case 4: {
      sdk::TError error;
      sdk::ReadError(body, n, error);
      if (error.mMessage.size() > sdk::kMaxNameBytes) abort();
      break;
    }
    default: {
      sdk::TText app, token;
      s64 expiry = 0;
      sdk::TTexts permissions;
      if (sdk::ReadTokenCache(reinterpret_cast<const char*>(body), n, app, token, expiry, permissions) &&
          (app.empty() || token.empty() || token.size() > sdk::kMaxTokenBytes || expiry < 0 ||
           permissions.size() > sdk::kMaxPermissions))
        abort();
      break;
    }
  }
  return 0;
}
