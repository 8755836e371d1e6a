// A running event's saved properties are user-profile data, which the online profile sync may bring
// from a server: whatever the tree holds, the event starts from it or refuses, never holds more
// completed tiers than its description has, counts and saves within bounds, and ends cleanly.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "App/AppMessages.h"
#include "Events/CEvent.h"
#include "Events/CEventInfo.h"
#include "FuzzGameDocument.h"
#include "FuzzProfileShop.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingletonRepository.h"
#include "Game/OnlineMessages.h"
#include "Missions/CObjective.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/ParseText.h"

using namespace qoz;
using namespace qoz::game;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct TClock : CWeakRefTarget {
  void On(const TMsgQueryRefTime* msg) {
    auto* q = const_cast<TMsgQueryRefTime*>(msg);
    q->mAnswered = q->mFromServer = true;
    q->mTime = 1000;
  }
};

// The sample's shape: three tiers, the second saving its progress.
const char* const kEvent =
    "{ .game_mode all .match_mode all .tier_progress_stat ev_progress .tier_max_progress_stat ev_max"
    "  .tiers { .first { .type event .tier 1 .conditions { .kills { .type kills .kills 3 .save_progress true } } }"
    "           .second { .type event .tier 2 .conditions { .run { .type run .count 5 .save_progress true } } }"
    "           .third { .type event .tier 3 .conditions { .win { .type results .result winner } } } } }";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes saved;
  if (!fuzzres::ReadGameDocument(data, size, saved)) return 0;
  fuzzres::UseProfileShop();
  res::CRes description;
  {
    qot::CMemInputStream in(kEvent, u32(std::strlen(kEvent)));
    res::EditRes tree;
    Check(res::ParseTextToEditRes(&in, tree) && res::EditRes::ToRes(tree, description));
  }
  {
    CChannel application("Application");
    CChannel results("EventsGameModule");
    TClock clock;
    application.RegisterCallback<TMsgQueryRefTime>(&clock, &TClock::On);
    CEventInfo info;
    Check(info.Load("ev", resLock(&description)) == 1);
    CEvent event;
    if (event.Init(&info, 500, 5000, &results, resLock(&saved)) == 1) {
      Check(event.GetData()->mCompletedTiers.size() <= info.GetTierCount());
      Check(event.GetCurrentTierNumber() >= 1 && event.GetCurrentTierNumber() <= info.GetTierCount());
      float completion = 0.0f;
      Check(event.GetCompletion(&completion) == 1 && completion >= 0.0f && completion <= 1.0f);
      event.Update();
      application.SendMessage(TMsgEndMatch{kEndMatchEnded, 0x7FFFFFFF});
      res::EditRes tree;
      res::CEditResRef root = tree.GetRoot();
      root.SetType(res::TYPE_DICT);
      event.Save(root);
      application.SendMessage(TMsgRefTimeUpdated{true, 5000});
      Check(event.mState == CEvent::Expired);
    }
    CChannelRegistry::Get()->Update(0);
  }
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}
