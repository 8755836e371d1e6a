#pragma once
// How an information display follows its providers: a provider named in the layout is found in the
// registry and found again whenever the registry changes (a provider that left, or was destroyed, is
// never called again), and the selection and scroll target follow the provider's highlight and
// change stamp before every draw and update.
#include "gui/widgets/IInformationProvider.h"

namespace qoz::game::infodisplay {

class CProviderLink {
 public:
  void SetName(const qot::HashStringNS& name);
  const qot::HashStringNS& GetName() const { return mName; }
  // Looks the name up now.
  gui::IInformationProvider* Bind();
  // The provider as registered now: looked up again when the registry changed since the last look,
  // and while the name finds none.
  gui::IInformationProvider* Get();

 private:
  qot::HashStringNS mName;
  gui::IInformationProvider* mProvider = nullptr;
  u32 mGeneration = 0;
  bool mBound = false;
};

struct TSelection {
  s32 mSelected = -1;
  s32 mPreviousSelected = -1;
  u32 mLastStamp = 0;
  u32 mScrollTo = 0xFFFFFFFFu;  // none
  bool mRebuild = true;
};

struct TSyncOptions {
  bool mAutoHighlight = false;
  bool mAutoResetScroll = true;
  bool mIconChange = false;  // "selectionmode" "iconchange"
};

// What the control does after a synchronisation step.
struct TSyncResult {
  s32 mDiscard[2] = {-1, -1};  // built item displays to discard (-1: none)
  bool mResetOffset = false;   // "offset" back to 0, at once
  bool mInvalidate = false;
};

TSyncResult Synchronise(TSelection& selection, gui::IInformationProvider* provider, gui::IInformationProvider* linked,
                        const TSyncOptions& options);

}  // namespace qoz::game::infodisplay
