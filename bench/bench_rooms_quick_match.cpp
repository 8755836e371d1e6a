// One quick-match pass of a busy title: 1,000 open rooms of 8 public slots, each with its moderator
// and some players, and 2,000 single players plus parties of 2 to 4 waiting, ratings spread as a
// game's are. The pass is timed alone; building the title is not. Goal: one pass in at most 5 ms on
// one core (half the plug-in's 10-ms period). Also reported: players put into rooms a second.
// The second case leaves no room open, so every group goes through room creation.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <random>
#include <string>

#include "com/comPlayerInfo.h"
#include "com/rooms/RoomsContainer.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;

CPropTable Rated(s32 rating) {
  CPropTable table;
  table.CreateBody();
  comTableInfo::SetQuickMatchFilter(table, rating, rating);
  return table;
}

struct TWorld {
  std::deque<RoomsParticipant> participants;
  std::deque<Party> parties;
  std::unique_ptr<AllGamesRoomsContainer> rooms;

  RoomsParticipant* New() {
    RoomsParticipant& p = participants.emplace_back();
    p.guid = RakNetGUID(participants.size());
    return &p;
  }

  // Rooms with usedPerRoom players besides the moderator; singles and parties queued.
  void Build(u32 usedPerRoom, u32 seed) {
    std::mt19937 random(seed);
    rooms = std::make_unique<AllGamesRoomsContainer>();
    dtl::vector<TQuickMatchRange> ranges;
    ranges.push_back({0, 100});
    ranges.push_back({500, 200});
    QuickMatchSettings settings;
    rooms->AddTitle("Quillbrawler", &settings, &ranges);
    PerGameRoomsContainer* title = rooms->GetPerGameRoomsContainer("Quillbrawler");
    std::normal_distribution<double> skill(1500, 250);
    auto rating = [&] { return s32(std::max(0.0, skill(random))); };
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetMaxFactions(match, 2);
    comTableInfo::SetMaxPlayersForFaction(match, 4);
    for (u32 r = 0; r < 1000; ++r) {
      const s32 center = rating();
      RoomCreationParameters parameters;
      parameters.firstUser = New();
      parameters.gameIdentifier = "Quillbrawler";
      parameters.networkedRoomCreationParameters.roomName = RakString::FormatString("Arena %u", r);
      parameters.networkedRoomCreationParameters.slots = {8, 0, 0};
      rooms->CreateRoom(&parameters, match, Rated(center));
      for (u32 m = 0; m < usedPerRoom; ++m)
        parameters.roomOutput->AddMember(New(), RMM_PUBLIC, Rated(center + s32(random() % 100) - 50));
    }
    auto queue = [&](RoomsParticipant* leader, u32 size, s32 value) {
      auto* entry = cfg::CreateObject<QuickJoinUser>(0);
      entry->roomsParticipant = leader;
      entry->networkedQuickJoinUser.userInfo = Rated(value);
      entry->networkedQuickJoinUser.minimumPlayers = 8;
      entry->networkedQuickJoinUser.query.AddQuery_NUMERIC("Total public slots", 8);
      entry->networkedRoomCreationParameters.slots = {8, 0, 0};
      entry->waitingForParty = size > 1;
      if (size == 1) entry->CalculateGroupValues();
      rooms->AddUserToQuickJoin("Quillbrawler", entry);
      if (size > 1)
        for (RoomsParticipant* member : leader->party->members)
          if (member != leader)
            rooms->AddUserToQuickJoinInvitedParty("Quillbrawler", member, Rated(value), leader->party->id);
    };
    for (u32 i = 0; i < 2000; ++i) queue(New(), 1, rating());
    for (u32 i = 0; i < 300; ++i) {
      Party& party = parties.emplace_back();
      party.id = RakNetGUID(1000000 + i);
      const u32 size = 2 + random() % 3;
      for (u32 m = 0; m < size; ++m) {
        RoomsParticipant* member = New();
        member->party = &party;
        party.members.push_back(member);
      }
      party.leader = party.members[0];
      queue(party.leader, size, rating());
    }
    (void)title;
  }
  void Clear() {
    rooms.reset();
    parties.clear();
    participants.clear();
  }
};

void BM_QuickMatchPass(benchmark::State& state) {
  qot::CHStrMgr::Init();
  CreatePropHolder();
  const u32 usedPerRoom = u32(state.range(0));
  TWorld world;
  dtl::vector<QuickJoinUser*> expired, released;
  dtl::vector<JoinedRoomResult> joined;
  u64 matched = 0, queued = 0;
  u32 seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    world.Build(usedPerRoom, seed++);
    queued = world.rooms->GetPerGameRoomsContainer("Quillbrawler")->quickJoinList.size();
    expired.clear();
    state.ResumeTiming();
    world.rooms->ProcessQuickJoins(10, expired, joined, released);
    state.PauseTiming();
    for (const JoinedRoomResult& result : joined)
      if (result.roomOutput && result.joiningMember) ++matched;
    for (QuickJoinUser* entry : released) cfg::DestroyObject(0, entry);
    released.clear();
    joined.clear();
    world.Clear();
    state.ResumeTiming();
  }
  state.counters["groups_waiting"] = double(queued);
  state.counters["players_matched_per_s"] = benchmark::Counter(double(matched), benchmark::Counter::kIsRate);
  state.counters["players_matched_per_pass"] = double(matched) / double(state.iterations());
}
BENCHMARK(BM_QuickMatchPass)->Arg(3)->Arg(8)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
