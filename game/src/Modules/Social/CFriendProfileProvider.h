#pragma once
// A GUI friend list: rows of friend profiles (not owned) and the answers to the GUI's per-row
// questions (name, level, networks, pictures, whether the friend has the game, the invitation
// cool-down). It keeps a highlighted row of its own and an invitation cool-down per friend user id.
// The per-profile answers are shared with the party screens.
#include "gui/widgets/IInformationProvider.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

class CFriendProfile;

class CFriendProfileProvider final : public gui::IInformationProvider {
 public:
  CFriendProfileProvider();
  ~CFriendProfileProvider() override;

  s32 GetCount() override;
  void SetCurrentItem(s32 index) override;
  float GetValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  s32 GetTexture(const TKey& key, galTexture& out) override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CFriendProfileProvider>::Get(); }

  void Clear();
  void Add(CFriendProfile* profile);
  // The rows replaced at once (marked changed once).
  void SetRows(const dtl::vector<CFriendProfile*>& rows);
  CFriendProfile* GetRow(u32 row) const;
  // At the selected row (the highlight the views set); null when out of range.
  CFriendProfile* GetSelectedProfile() const;
  // The list's own highlighted row follows the selected one; -1 clears it.
  void SetHighlighted();
  void ClearHighlighted();
  s32 GetHighlightedRow() const;
  CFriendProfile* GetHighlightedProfile() const;
  // The current row's friend waits "friend_invite_cooldown" seconds before the next invitation.
  void StartInviteCooldown();
  // Milliseconds left of the friend's cool-down (0 when none).
  u32 GetCooldown(const qot::HashStringCS& userId) const;
  void Tick(u32 elapsedMs);

  // ---- per profile, also for the party screens ----
  static float GetProfileFloat(const CFriendProfile* profile, const TKey& key);
  static bool GetProfileImage(const CFriendProfile* profile, const TKey& key, galTexture& out);
  // The local player's own social state.
  static float GetLocalSocialFloat(const TKey& key);

  struct TData;

 private:
  CFriendProfile* Current() const;
  TData* mData = nullptr;
};

}  // namespace qoz::game
