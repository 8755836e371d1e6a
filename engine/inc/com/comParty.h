#pragma once
// A party: players who go from match to match together, as the community back end keeps it. The
// game holds one through the value handle comParty; an empty handle answers the invalid id, an empty
// member list and null. The multiplayer back end over the networking kit drives the party through
// the steps of CParty (On...), one a room-server message; that back end is not built yet, so a party
// exists only where one is made (tests).
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz {

namespace com {
class CParty;
}

class comParty {
 public:
  enum EResult : s32 {
    eResult_MemberJoined = 0,
    eResult_MemberLeft = 1,
    eResult_LeaderChanged = 2,
    eResult_PartyJoined = 3,
    eResult_PartyLeft = 4,
  };
  // A copy holds a table of its own.
  struct TMember {
    qotNetInt64 mId;
    CPropTable mProperties;  // "UserId" among others

    TMember() = default;
    TMember(const qotNetInt64& id, const CPropTable& properties) : mId(id), mProperties(properties.Clone()) {}
    TMember(const TMember& other) : mId(other.mId), mProperties(other.mProperties.Clone()) {}
    TMember& operator=(const TMember& other) {
      if (this != &other) {
        mId = other.mId;
        mProperties = other.mProperties.Clone();
      }
      return *this;
    }
  };
  // (party, result, member or null). The member is valid during the call only.
  using TResultDelegate = dtl::delegate<void(comParty&, EResult, const TMember*)>;

  comParty() = default;
  explicit comParty(com::CParty* party);

  bool IsValid() const { return mParty.get() != nullptr; }
  com::CParty* Get() const { return mParty.get(); }
  bool operator==(const comParty& other) const { return mParty.get() == other.mParty.get(); }
  bool operator!=(const comParty& other) const { return !(*this == other); }

  qotNetInt64 GetId() const;
  qotNetInt64 GetLocalMemberId() const;
  qotNetInt64 GetLeaderId() const;
  const dtl::vector<TMember>& GetMembers() const;
  const TMember* FindMember(const qotNetInt64& id) const;
  // The party id, the relay server's address and port; false (outputs untouched) for an empty handle.
  bool GetServerInfo(qotNetInt64* id, qot::HashStringNS* address, u16* port) const;
  void AddResultDelegate(const TResultDelegate& delegate) const;
  void RemoveResultDelegate(const TResultDelegate& delegate) const;

 private:
  dtl::CRefPtr<com::CParty> mParty;
};

namespace com {

class CParty : public dtl::CRefCount {
 public:
  // Invalid while the player is in no party.
  qotNetInt64 mId;
  qotNetInt64 mLocalMemberId;
  qotNetInt64 mLeaderId;
  // In order of arrival.
  dtl::vector<comParty::TMember> mMembers;
  bool mActive = false;
  // The room server the party's connection goes through.
  qot::HashStringNS mRelayAddress;
  u16 mRelayPort = 0;

  virtual ~CParty() = default;
  // End, then active.
  bool Init();
  // When active: inactive and no members; ids, relay and listeners stay.
  virtual void End();

  void ClearMembers() { mMembers.clear(); }
  comParty::TMember* FindMember(const qotNetInt64& id);
  // Every member of that id goes.
  void RemoveMember(const qotNetInt64& id);
  // Merges the properties into the member of that id, appended first when absent; null when it
  // cannot be appended.
  comParty::TMember* SetMember(const CPropTable& properties, const qotNetInt64& id);
  void SetServerInfo(const qot::HashStringNS& address, u16 port) {
    mRelayAddress = address;
    mRelayPort = port;
  }

  // The back end's steps, one a room-server message. A member announced twice is announced once.
  // A member: appended and announced (0) unless it is there already.
  void AddMember(const qotNetInt64& id, const CPropTable& properties);
  // The login answer: the party's id and leader, its members added; nothing else is announced.
  void OnLogin(const qotNetInt64& partyId, const qotNetInt64& leaderId, const dtl::vector<comParty::TMember>& members);
  // The local player joined a party: the members replaced, announced as joined (3), each member
  // added.
  void OnPartyJoined(const qotNetInt64& partyId, const qotNetInt64& leaderId,
                     const dtl::vector<comParty::TMember>& members);
  // Messages of another party than this one change nothing.
  void OnMemberJoined(const qotNetInt64& partyId, const qotNetInt64& id, const CPropTable& properties);
  // Announced (1) before it goes.
  void OnMemberLeft(const qotNetInt64& partyId, const qotNetInt64& id);
  void OnLeaderChanged(const qotNetInt64& partyId, const qotNetInt64& leaderId);
  // The local player left or was kicked: no party, no members (4).
  void OnPartyLeft();

  void AddListener(const comParty::TResultDelegate& listener);
  void RemoveListener(const comParty::TResultDelegate& listener);
  // Each listener present at the start and still there at its turn is called once; the party is
  // held for the whole call, so a listener may let the last outside handle go.
  void Notify(comParty::EResult result, const comParty::TMember* member);

 private:
  dtl::vector<comParty::TResultDelegate> mListeners;
};

}  // namespace com
}  // namespace qoz
