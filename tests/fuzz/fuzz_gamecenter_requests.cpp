// The game service's reader of requests: the request's bytes (a text document is turned into the
// binary tree it describes first), answered by the service over an in-memory database, once
// unauthenticated and once as a known player.
#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzOneFileSystem.h"
#include "FuzzResRuntime.h"
#include "ServicesGame.h"
#include "ServicesGameServer.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/EditRes.h"
#include "res/IOWriter.h"
#include "res/ParseText.h"

namespace {
using namespace qoz;
using namespace quill::services;

qoz::fuzz::COneFileSystem gFiles;

CGameCenterService* Service() {
  static CGameCenterService* service = [] {
    auto* s = new CGameCenterService();
    std::string error;
    if (!s->Open(":memory:", QOZ_SERVICES_GAME_SEED, error)) abort();
    cJSON* player = cJSON_Parse(R"({"id":"G:1","alias":"Fuzz","secret":"x"})");
    s->Admin("/players", player);
    cJSON_Delete(player);
    return s;
  }();
  return service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = qoz::fuzz::StartResources(gFiles);
  if (!started) abort();
  qot::CDynamicMemOutputStream binary;
  {
    qot::CMemInputStream in(data, u32(size));
    res::EditRes tree;
    res::CRes parsed;
    res::IOWriter writer;
    if (res::ParseTextToEditRes(&in, tree) && res::EditRes::ToRes(tree, parsed) &&
        writer.Save(&binary, parsed, res::ECompressionType::NONE)) {
      data = binary.mData;
      size = binary.mSize;
    }
  }
  cJSON* request = ReadGameRequest(data, uint32_t(size));
  for (const char* player : {"", "G:1"}) {
    TGamePeer peer;
    peer.player = player;
    cJSON* answer = Service()->Handle(peer, request);
    if (!answer || !cJSON_GetObjectItem(answer, "Error")) abort();
    cJSON_Delete(answer);
  }
  cJSON_Delete(request);
  return 0;
}
