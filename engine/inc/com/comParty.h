#pragma once
// A party: players who go from match to match together, as the community back end keeps it. The
// game holds one through the value handle comParty; an empty handle answers the invalid id, an empty
// member list and null. No back end is built yet: a party exists only where one is made (tests).
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropTable.h"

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
  struct TMember {
    qotNetInt64 mId;
    CPropTable mProperties;  // "UserId" among others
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
  void AddResultDelegate(const TResultDelegate& delegate) const;
  void RemoveResultDelegate(const TResultDelegate& delegate) const;

 private:
  dtl::CRefPtr<com::CParty> mParty;
};

namespace com {

class CParty : public dtl::CRefCount {
 public:
  qotNetInt64 mId;
  qotNetInt64 mLocalMemberId;
  qotNetInt64 mLeaderId;
  dtl::vector<comParty::TMember> mMembers;

  void AddListener(const comParty::TResultDelegate& listener);
  void RemoveListener(const comParty::TResultDelegate& listener);
  // Each listener present at the start and still there at its turn is called once.
  void Notify(comParty::EResult result, const comParty::TMember* member);

 private:
  dtl::vector<comParty::TResultDelegate> mListeners;
};

}  // namespace com
}  // namespace qoz
