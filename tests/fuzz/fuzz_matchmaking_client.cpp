// What a matchmaking server sends a client, events 2 to 9: the payload read as the connection reads
// it (an id, a property table, a resource) and handed to the connection's listeners, a remote
// browser and a match server. The browser's list stays within its bound.
#include <cstddef>
#include <cstdint>

#include "FuzzComRuntime.h"

#include "com/CMatchBrowser.h"
#include "com/comMatchMaking.h"
#include "com/comMatchServer.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/resLock.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ComFuzzReady();
  comMatchMaking matchMaking;
  // No host: no connection, only the listeners.
  com::CMatchMakingRemote::Create(matchMaking, "", 1, {});
  comMatchBrowser browser;
  matchMaking.CreateBrowser(browser, CPropTable(), {});
  com::CMatchServer* server = cfg::CreateObject<com::CMatchServer>(0);
  comMatchServer held(server);
  comServerInfo info;
  info.mServerId = qotNetInt64(7ll);
  server->Start(matchMaking, info, {});
  CPropTable match;
  match.CreateBody();
  server->CreateMatch(match);
  size_t at = 0;
  while (at + 3 <= size) {
    const com::EMatchMakingResult event = com::EMatchMakingResult(2 + data[at] % 8);
    const u32 length = u32(data[at + 1]) | u32(data[at + 2]) << 8;
    at += 3;
    const s32 n = s32(length <= size - at ? length : size - at);
    const u8* bytes = data + at;
    at += size_t(n);
    com::CMatchMaking* object = matchMaking.Get();
    switch (event) {
      case com::eMatchMaking_ServerAccepted:
      case com::eMatchMaking_MatchAccepted: {
        qotNetInt64 id;
        const bool read = com::ReadIdPayload(qotNetData::CreateWithData(dtl::TypeId<qotNetInt64>::Get(), 8, bytes, n), id);
        object->Notify(event, read ? &id : nullptr);
        break;
      }
      case com::eMatchMaking_MatchLost: {
        res::CRes tree;
        const qotNetData payload = qotNetData::CreateWithData(dtl::TypeId<res::CRes>::Get(), -2, bytes, n);
        if (payload.IsValid() && payload.ToRes(tree)) {
          const resLock root(&tree);
          object->Notify(event, &root);
        }
        break;
      }
      case com::eMatchMaking_NoMatchesQuickMatchFound:
        object->Notify(event, nullptr);
        break;
      default: {
        CPropTable table;
        const qotNetData payload = qotNetData::CreateWithData(dtl::TypeId<CPropTable>::Get(), -2, bytes, n);
        if (!payload.IsValid() || !payload.ToPropTable(table)) table = CPropTable();
        object->Notify(event, &table);
        break;
      }
    }
    if (browser.GetMatches().size() > com::CMatchBrowserRemote::kMaxMatches) __builtin_trap();
  }
  return 0;
}
