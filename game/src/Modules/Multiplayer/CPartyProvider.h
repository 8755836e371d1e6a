#pragma once
// "PartyProvider": the local party as four slots for the party screen. Slot r shows the r-th member
// of the network adapter's party (name, level, leader, local row, picture); slots past the members
// are free, and while an invited friend has not answered the first free slot shows that the party is
// waiting for him. The party game module owns it, registers it and hands it the party messages.
#include "com/comParty.h"
#include "gui/widgets/IInformationProvider.h"
#include "qot/dtl/map.h"

namespace qoz::game {

class CFriendProfile;

class CPartyProvider final : public gui::IInformationProvider {
 public:
  static constexpr s32 kSlots = 4;
  static constexpr const char* kName = "PartyProvider";
  // TMsgPartyStatusChanged's statuses that change the members.
  static constexpr s32 kStatusMemberJoined = 2;
  static constexpr s32 kStatusMemberLeft = 3;

  struct TData {
    s32 mCurrentRow = 0;
    // Friend user id -> remaining milliseconds.
    dtl::map<qot::HashStringCS, s32> mWaiting;
  };

  CPartyProvider() = default;
  ~CPartyProvider() override = default;

  s32 GetCount() override { return kSlots; }
  void SetCurrentItem(s32 index) override { mData.mCurrentRow = index; }
  float GetValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  s32 GetTexture(const TKey& key, galTexture& out) override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CPartyProvider>::Get(); }

  // Counts the waiting times down; a friend whose time is out is dropped.
  void Update(u32 elapsedMs);
  // The friend starts waiting for "friend_waiting_for_response_timer" milliseconds.
  void OnFriendInvited(const qot::HashStringCS& userId);
  void OnPartyStatusChanged(s32 status, const comParty* party);

  const TData& GetData() const { return mData; }

 private:
  // The party shown: the network adapter's (invalid when there is none).
  static const comParty& Party();
  // The member of the current row, or null.
  const comParty::TMember* CurrentMember() const;
  // The friends module's profile of the current row's member, or null.
  CFriendProfile* FindFriendProfile() const;
  bool IsLocalMember(const comParty::TMember& member) const;

  TData mData;
};

}  // namespace qoz::game
