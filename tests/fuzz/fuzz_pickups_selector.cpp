// The pick-ups configuration and its drop selector come from data: whatever the document holds as a
// configuration ("max_pickups_by_tag", "file") and as a selector tree (leaves, switches, weighted
// lists, nested or looping however deep), a walk ends within its step bound with a name or none,
// under every kind of draw.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Data/GameMath.h"
#include "Game/CSingletonRepository.h"
#include "Level/CPickUpsMgr.h"
#include "FuzzGameDocument.h"

using namespace qoz;
using namespace qoz::game;

namespace {

int gDraw = 0;
int Draw() { return gDraw; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const TRandomSource old = SetRandomSource(Draw);
  {
    CPickUpsMgr manager;
    const resLock root(&resource);
    manager.Configure(root.DictFind("config"));
    manager.SetSelectorFile(root);
    for (const int draw : {0, 0x3FFFFFFF, 0x7FFFFFFF}) {
      gDraw = draw;
      for (const s32 weapon : {-1, 0, 7}) {
        bool parenthood = false;
        const char* name = manager.Select(0x10000000u, weapon < 0 ? 0x10000000u : 0x20000000u, weapon, 0, 51,
                                          &parenthood);
        if (name && std::strlen(name) == 0) std::abort();
      }
    }
    (void)manager.GetData().mMaxByTag.size();
  }
  SetRandomSource(old);
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}
