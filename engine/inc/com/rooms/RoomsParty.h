#pragma once
// A party of the rooms container: participants who play together behind a leader. Its members join
// quick match as one group and must end up on one faction of a room. The rooms plug-in makes and
// frees parties; rooms and quick-join groups only point at them (a room forgets a party through
// AllGamesRoomsContainer::RemovePartyFromRooms before the party is freed).
#include "com/kit/KitTypes.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::com::kit {

class RoomsParticipant;

class Party {
 public:
  // A 64-bit value; the system index is not part of it.
  RakNetGUID id;
  RoomsParticipant* leader = nullptr;
  // The leader included.
  dtl::vector<RoomsParticipant*> members;

  u32 GetMemberCount() const { return members.size(); }
  bool HasMember(const RoomsParticipant* participant) const;
  // Every occurrence goes; the others keep their order.
  void RemoveParticipant(const RoomsParticipant* participant);
  // Nobody may join while there is no leader or the leader is in a room or in quick join.
  bool IsLocked() const;
  // The first member that is not the current leader becomes the leader (null when there is none).
  RoomsParticipant* NextLeader();

  // Order of a room's parties for the faction check: more members first; a party being inserted
  // goes after the ones of its size already placed. Negative when key goes before data.
  static int PartySortByMembers(const Party* key, const Party* data);
};

struct PartyMemberDescriptor {
  // A copy of the participant's own table.
  CPropTable properties;
  RakNetGUID guid;
};

// What clients are told about a party.
struct PartyDescriptor {
  RakNetGUID partyId;
  // Unassigned when the party has no leader.
  RakNetGUID leaderGuid;
  dtl::vector<PartyMemberDescriptor> members;
  // The record as encoded once for many sends (empty: encoded at each send).
  dtl::vector<u8> keptBytes;
  u32 keptBits = 0;

  // A null party leaves the descriptor as it was.
  void FromParty(const Party* party);
  void Clear();
};

}  // namespace qoz::com::kit
