#pragma once
// The fixture of the rooms container's tests: participants with stable addresses, user
// information with or without a rating, and a container with one title.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "ComTest.h"
#include "com/comPlayerInfo.h"
#include "com/rooms/RoomsContainer.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::test {

inline dtl::vector<u16> U16List(std::initializer_list<u16> values) {
  dtl::vector<u16> list;
  for (u16 v : values) list.push_back(v);
  return list;
}

// The written bits alike (what lies past the last bit is not compared).
inline bool SameBits(const com::kit::BitStream& a, const com::kit::BitStream& b) {
  if (a.GetNumberOfBitsUsed() != b.GetNumberOfBitsUsed()) return false;
  for (u32 i = 0; i < a.GetNumberOfBitsUsed(); ++i)
    if (((a.GetData()[i / 8] >> (7 - i % 8)) & 1) != ((b.GetData()[i / 8] >> (7 - i % 8)) & 1)) return false;
  return true;
}

// User information rated so (and value + 1 for matching only).
inline CPropTable Rated(s32 value) {
  CPropTable table;
  table.CreateBody();
  comTableInfo::SetQuickMatchFilter(table, value, value + 1);
  return table;
}

struct RoomsTest : ComTest {
  std::deque<com::kit::RoomsParticipant> participants;
  std::deque<com::kit::Party> parties;
  std::optional<com::kit::AllGamesRoomsContainer> rooms;

  void SetUp() override {
    ComTest::SetUp();
    rooms.emplace();
    ASSERT_EQ(rooms->AddTitle("Quillbrawler"), com::kit::REC_SUCCESS);
  }
  void TearDown() override {
    // Rooms let their members go before the participants do.
    rooms.reset();
    parties.clear();
    participants.clear();
    ComTest::TearDown();
  }

  com::kit::RoomsParticipant* Participant(const char* name = "player") {
    com::kit::RoomsParticipant& p = participants.emplace_back();
    p.name = name;
    p.guid = com::kit::RakNetGUID(1000 + participants.size());
    return &p;
  }
  // A party of count new participants, the first its leader.
  com::kit::Party* NewParty(u32 count, u64 id = 0) {
    com::kit::Party& party = parties.emplace_back();
    party.id = com::kit::RakNetGUID(id ? id : 500 + parties.size());
    for (u32 i = 0; i < count; ++i) {
      com::kit::RoomsParticipant* member = Participant();
      member->party = &party;
      party.members.push_back(member);
    }
    party.leader = count ? party.members[0] : nullptr;
    return &party;
  }
  // User information with "QuickMatchFilter_MyRealValue" (and the matching-only rating) when given.
  static CPropTable Info(std::optional<s32> realValue = std::nullopt, s32 onlyForQuickMatch = -1) {
    CPropTable table;
    table.CreateBody();
    if (realValue) comTableInfo::SetQuickMatchFilter(table, *realValue, onlyForQuickMatch);
    return table;
  }
  com::kit::PerGameRoomsContainer* Title(const char* name = "Quillbrawler") {
    return rooms->GetPerGameRoomsContainer(name);
  }
  // A room of the title made by a new moderator, with the given slots.
  com::kit::Room* MakeRoom(const char* name, com::kit::Slots slots = {4, 2, 2}, CPropTable moderatorInfo = Info(),
                           const char* title = "Quillbrawler", CPropTable match = CPropTable()) {
    com::kit::RoomCreationParameters parameters;
    parameters.firstUser = Participant("moderator");
    parameters.gameIdentifier = title;
    parameters.networkedRoomCreationParameters.roomName = name;
    parameters.networkedRoomCreationParameters.slots = slots;
    if (rooms->CreateRoom(&parameters, match, moderatorInfo) != com::kit::REC_SUCCESS) return nullptr;
    return parameters.roomOutput;
  }
};

}  // namespace qoz::test
