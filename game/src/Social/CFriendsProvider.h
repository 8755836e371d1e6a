#pragma once
// The friends catalogue as a list for the GUI ("GameCenterFriends"): per friend his "name" and "id"
// as texts and his "picture" as a texture (the cached photo, read when first asked). Its stamp
// follows the catalogue's, so a view builds again when the list is refilled or a photo arrives.
#include "gui/widgets/IInformationProvider.h"

namespace qoz::social {

class CFriendsProvider final : public gui::IInformationProvider {
 public:
  static constexpr const char* kName = "GameCenterFriends";

  s32 GetCount() override;
  void SetCurrentItem(s32 index) override { mCurrent = index; }
  const char* GetText(const TKey& key) override;
  s32 GetTexture(const TKey& key, galTexture& out) override;
  u32 GetChangeStamp() const override;

 private:
  s32 mCurrent = 0;
};

}  // namespace qoz::social
