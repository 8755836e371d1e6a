#include "GuiControls/InformationDisplaySync.h"

namespace qoz::game::infodisplay {

using gui::IInformationProvider;

void CProviderLink::SetName(const qot::HashStringNS& name) {
  mName = name;
  mProvider = nullptr;
  mBound = false;
}

IInformationProvider* CProviderLink::Bind() {
  mGeneration = IInformationProvider::GetRegistryGeneration();
  mProvider = mName.IsEmpty() ? nullptr : IInformationProvider::Find(mName);
  mBound = true;
  return mProvider;
}

IInformationProvider* CProviderLink::Get() {
  // A name that found nothing is asked again: its provider may have registered since.
  if (!mBound || !mProvider || mGeneration != IInformationProvider::GetRegistryGeneration()) return Bind();
  return mProvider;
}

TSyncResult Synchronise(TSelection& selection, IInformationProvider* provider, IInformationProvider* linked,
                        const TSyncOptions& options) {
  TSyncResult result;
  if (!options.mAutoHighlight && provider) {
    if (provider->IsHighlightChanged()) {
      const s32 highlight = provider->GetHighlightObject();
      selection.mScrollTo = u32(highlight);
      selection.mSelected = selection.mPreviousSelected = highlight;
      provider->SetHighlightChanged(false);
    } else if (selection.mSelected != selection.mPreviousSelected && selection.mSelected != -1) {
      provider->SetHighlightObject(selection.mSelected);
      if (linked) linked->MarkChanged();
      if (options.mIconChange) {
        result.mDiscard[0] = selection.mPreviousSelected;
        result.mDiscard[1] = selection.mSelected;
      }
      selection.mPreviousSelected = selection.mSelected;
    }
  }
  if (provider && provider->GetChangeStamp() != selection.mLastStamp) {
    selection.mLastStamp = provider->GetChangeStamp();
    selection.mRebuild = true;
    if (options.mAutoHighlight || !options.mAutoResetScroll) {
      const s32 highlight = provider->GetHighlightObject();
      if (highlight != selection.mSelected) selection.mScrollTo = u32(highlight);
    } else {
      result.mResetOffset = true;
    }
  }
  result.mInvalidate = selection.mRebuild;
  return result;
}

}  // namespace qoz::game::infodisplay
