// Parties as the rooms container uses them: the party records, the members of a quick-join group,
// the faction check of a group against a room, and a party member joining its leader's group.
#include "com/comPlayerInfo.h"
#include "com/rooms/RoomsAssert.h"
#include "com/rooms/RoomsContainer.h"

namespace qoz::com::kit {

// ---- parties ----

bool Party::HasMember(const RoomsParticipant* participant) const {
  return participant && members.contains(const_cast<RoomsParticipant*>(participant));
}

void Party::RemoveParticipant(const RoomsParticipant* participant) {
  for (u32 i = members.size(); i-- > 0;)
    if (members[i] == participant) members.erase(&members[i]);
}

bool Party::IsLocked() const { return !leader || leader->GetRoom() || leader->inQuickJoin; }

RoomsParticipant* Party::NextLeader() {
  RoomsParticipant* next = nullptr;
  for (RoomsParticipant* member : members) {
    if (member != leader) {
      next = member;
      break;
    }
  }
  leader = next;
  return next;
}

int Party::PartySortByMembers(const Party* key, const Party* data) {
  return key->GetMemberCount() > data->GetMemberCount() ? -1 : 1;
}

void PartyDescriptor::FromParty(const Party* party) {
  if (!party) return;
  Clear();
  partyId = party->id;
  leaderGuid = party->leader ? party->leader->guid : UNASSIGNED_RAKNET_GUID;
  members.reserve(party->members.size());
  for (const RoomsParticipant* member : party->members) {
    PartyMemberDescriptor descriptor;
    descriptor.properties = member->properties.Clone();
    descriptor.guid = member->guid;
    members.push_back(descriptor);
  }
}

void PartyDescriptor::Clear() {
  members.free_mem();
  keptBytes.free_mem();
  keptBits = 0;
  partyId = RakNetGUID();
  leaderGuid = RakNetGUID();
}

// ---- quick-join groups ----

QuickJoinUser::QuickJoinUser() {
  for (u32 i = 0; i < MAX_CELLS; ++i) queries[i].cellValue = &cells[i];
  networkedQuickJoinUser.query.SetQueries(queries);
}

bool QuickJoinUser::HasPartyMember(const RoomsParticipant* participant) const {
  for (const QuickJoinPartyMember& member : partyMembers)
    if (member.participant == participant) return true;
  return false;
}

bool QuickJoinUser::AddPartyMember(RoomsParticipant* participant, const CPropTable& userInfo) {
  const Party* party = roomsParticipant ? roomsParticipant->party : nullptr;
  if (!party || !party->HasMember(participant)) return false;
  // The leader counts in the group already.
  if (participant == roomsParticipant || HasPartyMember(participant)) return true;
  QuickJoinPartyMember member;
  member.participant = participant;
  member.userInfo = userInfo.Clone();
  if (!member.userInfo.HasBody()) member.userInfo.CreateBody();
  if (!partyMembers.push_back(member)) return false;
  if (party->GetMemberCount() == partyMembers.size() + 1) CalculateGroupValues();
  return true;
}

bool QuickJoinUser::RemovePartyMember(const RoomsParticipant* participant) {
  for (u32 i = 0; i < partyMembers.size(); ++i) {
    if (partyMembers[i].participant != participant) continue;
    partyMembers.erase(&partyMembers[i]);
    const Party* party = roomsParticipant ? roomsParticipant->party : nullptr;
    if (party && party->GetMemberCount() == partyMembers.size() + 1) CalculateGroupValues();
    return true;
  }
  return false;
}

void QuickJoinUser::CalculateGroupValues() {
  waitingForParty = false;
  s64 ratingSum = 0, realSum = 0;
  s64 ratingCount = 0, realCount = 0;
  auto add = [&](const CPropTable& userInfo) {
    s32 real = -1, rating = -1;
    comTableInfo::GetQuickMatchFilter(userInfo, &real, &rating);
    if (rating != -1) {
      ratingSum += rating;
      ++ratingCount;
    }
    if (real != -1) {
      realSum += real;
      ++realCount;
    }
  };
  add(networkedQuickJoinUser.userInfo);
  for (const QuickJoinPartyMember& member : partyMembers) add(member.userInfo);
  groupRating = ratingCount ? s32(ratingSum / ratingCount) : 0;
  groupRealValue = realCount ? s32(realSum / realCount) : 0;
  tries = 0;
}

int QuickJoinUser::SortByTotalTimeWaiting(const QuickJoinUser* key, const QuickJoinUser* data) {
  if (key->totalTimeWaiting != data->totalTimeWaiting) return key->totalTimeWaiting > data->totalTimeWaiting ? -1 : 1;
  if (key->networkedQuickJoinUser.minimumPlayers != data->networkedQuickJoinUser.minimumPlayers)
    return key->networkedQuickJoinUser.minimumPlayers > data->networkedQuickJoinUser.minimumPlayers ? -1 : 1;
  if (key->networkedQuickJoinUser.timeout != data->networkedQuickJoinUser.timeout)
    return key->networkedQuickJoinUser.timeout < data->networkedQuickJoinUser.timeout ? -1 : 1;
  return -1;
}

// ---- a group against a room's factions ----

bool Room::PartyFits(const QuickJoinUser& group) const {
  const RoomsParticipant* leader = group.roomsParticipant;
  if (!leader || !leader->party || group.GetGroupSize() == 1) return true;
  u32 multiMember = 0;
  for (const Party* party : partyList)
    if (party->GetMemberCount() > 1) ++multiMember;
  if (multiMember < 2) return true;
  if (factionCount == 0) return false;
  // Parties of equal size are interchangeable in the packing, so their sizes alone, largest first,
  // pack as the parties in PartySortByMembers order would. Small rooms stay on the stack.
  const u32 count = partyList.size() + 1;
  u32 fewSizes[32], fewBins[16];
  dtl::vector<u32> manySizes, manyBins;
  u32* sizes = fewSizes;
  u32* bins = fewBins;
  if (count > 32) {
    if (!manySizes.resize(count)) return false;
    sizes = manySizes.data();
  }
  if (factionCount > 16) {
    if (!manyBins.resize(factionCount)) return false;
    bins = manyBins.data();
  }
  for (u32 i = 0; i < partyList.size(); ++i) sizes[i] = partyList[i]->GetMemberCount();
  sizes[count - 1] = leader->party->GetMemberCount();
  dtl::heap_sort(sizes, sizes + count, [](u32 a, u32 b) { return a > b; });
  for (u32 f = 0; f < factionCount; ++f) bins[f] = factionSize;
  for (u32 i = 0; i < count; ++i) {
    u32 f = 0;
    while (f < factionCount && bins[f] < sizes[i]) ++f;
    if (f == factionCount) return false;
    bins[f] -= sizes[i];
  }
  return true;
}

// ---- the container's party operations ----

RoomsErrorCode AllGamesRoomsContainer::AddUserToQuickJoinInvitedParty(const RakString& titleName,
                                                                      RoomsParticipant* participant,
                                                                      const CPropTable& userInfo,
                                                                      const RakNetGUID& partyId) {
  if (!QOZ_ROOMS_ASSERT(participant)) return REC_NOT_LOGGED_IN;
  if (participant->GetRoom()) return REC_ADD_TO_QUICK_JOIN_CURRENTLY_IN_A_ROOM;
  if (participant->inQuickJoin) return REC_ADD_TO_QUICK_JOIN_ALREADY_THERE;
  const PerGameRoomsContainer* title = GetPerGameRoomsContainer(titleName);
  if (!title) return REC_ADD_TO_QUICK_JOIN_UNKNOWN_TITLE;
  for (QuickJoinUser* group : title->quickJoinList) {
    const RoomsParticipant* leader = group->roomsParticipant;
    if (!leader || !leader->party || leader->party->id != partyId) continue;
    return group->AddPartyMember(participant, userInfo) ? REC_SUCCESS : REC_ADD_TO_QUICK_JOIN_NOT_IN_PARTY;
  }
  return REC_ADD_TO_QUICK_JOIN_PARTY_NOT_FOUND;
}

void AllGamesRoomsContainer::RemovePartyFromRooms(const Party* party) {
  if (!party) return;
  dtl::vector<Room*> rooms;
  for (const auto& entry : perGamesRoomsContainers) {
    entry.second->GetAllRooms(rooms);
    for (Room* room : rooms) room->RemoveParty(party);
  }
}

}  // namespace qoz::com::kit
