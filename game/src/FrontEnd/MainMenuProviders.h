#pragma once
// The main menu's fixed menus, their entries built in: Options, Extras, Leaderboards, Achievements,
// Free gold and Add friends. Each gives the view a label ("menu_option", translated) and an icon
// ("menu_icon") per entry, tells which entry was picked ("selected") and turns a pick into a game-state
// action, queued with delay 0. The select trigger ("OPTIONS_OPTION_SELECTED" ...) picks the view's
// highlighted entry; the reset trigger ("ResetOptionsSelection" ...) forgets the pick.
#include "gui/widgets/IInformationProvider.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

class TMainMenuListProvider : public gui::IInformationProvider {
 public:
  struct TEntry {
    const char* mLabel;
    const char* mIcon;
    const char* mAction;
    // The text key of why the entry cannot be picked on this platform (drawn disabled, "enabled" 0,
    // with this as its "reason"); null for an entry that can.
    const char* mReason = nullptr;
  };

  TMainMenuListProvider(const TEntry* entries, u32 count, const char* selectTrigger, const char* resetTrigger);
  ~TMainMenuListProvider() override;

  s32 GetCount() override { return s32(mCount); }
  void SetCurrentItem(s32 index) override { mCurrent = index; }
  float GetValue(const qot::HashStringNS& field) override;
  const char* GetText(const qot::HashStringNS& field) override;

  // The view's highlighted entry is the GUI's selection (SetHighlightObject).
  s32 GetHighlighted() const { return mHighlighted; }
  s32 GetPicked() const { return mPicked; }
  void SetPicked(s32 picked) { mPicked = picked; }
  s32 GetCurrent() const { return mCurrent; }

  virtual void OnOptionSelected();
  virtual void OnResetSelection();

 protected:
  // The current entry; null outside the table.
  const TEntry* Current() const;
  // The action a pick of the entry queues.
  virtual const char* ActionOf(const TEntry& entry) const { return entry.mAction; }

  s32 mCurrent = 0;
  s32 mPicked = -1;

 private:
  const TEntry* mEntries;
  u32 mCount;
  qot::HashStringNS mSelectTrigger;
  qot::HashStringNS mResetTrigger;
};

class TOptionsMenuProvider final : public TMainMenuListProvider {
 public:
  TOptionsMenuProvider();
  float GetValue(const qot::HashStringNS& field) override;
  const char* GetText(const qot::HashStringNS& field) override;

 protected:
  // The social entry logs out ("SocialLogout") while Facebook is logged in.
  const char* ActionOf(const TEntry& entry) const override;
};

class TExtrasMenuProvider final : public TMainMenuListProvider {
 public:
  TExtrasMenuProvider();
};

class TLeaderboardsMenuProvider final : public TMainMenuListProvider {
 public:
  TLeaderboardsMenuProvider();
};

class TAddFriendsProvider final : public TMainMenuListProvider {
 public:
  TAddFriendsProvider();
  const char* GetText(const qot::HashStringNS& field) override;
};

class TFreeGoldMenuProvider final : public TMainMenuListProvider {
 public:
  TFreeGoldMenuProvider();
  ~TFreeGoldMenuProvider() override;
  float GetValue(const qot::HashStringNS& field) override;
  const char* GetText(const qot::HashStringNS& field) override;

  // "TARVOCK_EnterFreeGold" { .back .dest }: keeps where to come back to and raises dest.
  void OnEnterFreeGold(const CPropTable& arguments);
  // "TARVOCK_BackFromFreeGold": raises the kept action once.
  void OnBackFromFreeGold();
  const qot::HashStringNS& GetBackAction() const { return mBackAction; }

 private:
  qot::HashStringNS mBackAction;
  bool mTriggers = false;
};

// The achievements of the community manager's catalogue; without that module the list is empty.
// The rows are the community's catalogue, then the game's own achievements (the ones the unlock
// banners announce, as the achievements module lists them on "Application") that the catalogue
// does not hold: the player finds every achievement he can earn, the earned ones marked.
class TAchievementsMenuProvider final : public TMainMenuListProvider {
 public:
  // How often the game's own list is asked again while the menu reads it.
  static constexpr u32 kRefreshMs = 500;

  TAchievementsMenuProvider();
  s32 GetCount() override;
  float GetValue(const qot::HashStringNS& field) override;
  const char* GetText(const qot::HashStringNS& field) override;
  void OnOptionSelected() override {}
  // The game's own list is asked at the next read.
  void Refresh() { mAskedMs = 0, mAsked = false; }

 private:
  struct TOwn {
    qot::HashStringNS mId, mTitleKey, mDescriptionKey;
    s32 mPoints = 0;
    bool mCompleted = false;
  };
  // The game's own achievements the catalogue does not hold, asked at most every kRefreshMs.
  void AskOwn();
  // The current row's own achievement; null for a catalogue row or outside the list.
  const TOwn* CurrentOwn(u32 catalogued) const;

  // The formatted answers share this buffer; the icon's id lives until the next answer.
  char mText[256] = {};
  qot::HashStringNS mIcon;
  dtl::vector<TOwn> mOwn;
  u32 mAskedMs = 0;
  bool mAsked = false;
};

}  // namespace qoz::game
