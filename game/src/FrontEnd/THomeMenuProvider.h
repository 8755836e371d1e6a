#pragma once
// The buttons of the main menu's home screen, from "data/qzb/HomeMenuProvider.bin" (an information
// provider document: "elements", each with "action", "is_hidden", "is_develop" and what the view
// shows). Which entries are visible is decided once, when the provider is built; the view sees only
// those. "HOME_OPTION_SELECTED" picks the highlighted entry and queues the current entry's action;
// "ResetHomeSelection" forgets the pick.
#include "FrontEnd/DataDrivenProviders.h"

namespace qoz::game {

class THomeMenuProvider : public TDataDrivenInformationProvider {
 public:
  // A document with more elements than this shows only this many: it can arrive by content download.
  static constexpr u32 kMaxEntries = 256;

  // platform: the name the game gives its platform; the leaderboards entry is hidden on "android"
  // and "renren".
  THomeMenuProvider(const qot::HashStringNS& name, const resLock& document, const char* platform, bool developerMode);
  ~THomeMenuProvider() override;

  s32 GetCount() override;
  void SetCurrentItem(s32 index) override;
  float GetValue(const qot::HashStringNS& field) override;
  float GetMaxValue(const qot::HashStringNS& field) override;
  const char* GetText(const qot::HashStringNS& field) override;

  // The view's highlighted entry is the GUI's selection (SetHighlightObject).
  s32 GetHighlighted() const { return mHighlighted; }
  s32 GetPicked() const { return mPicked; }
  void SetPicked(s32 picked) { mPicked = picked; }
  // Element index of a visible entry; -1 outside.
  s32 GetElementOfVisible(s32 visible) const;

  void OnOptionSelected();
  void OnResetSelection();

 private:
  s32 mCurrentVisible = 0;
  s32 mPicked = -1;
  dtl::vector<s32> mVisible;
  bool mTriggers = false;
};

}  // namespace qoz::game
