#include "FrontEnd/THomeMenuProvider.h"

#include "Data/DataReaders.h"
#include "FrontEnd/FrontEndSupport.h"
#include "Social/CHelper.h"
#include "gut/CGameStates.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kSelected("selected");
const qot::HashStringConst kHighlighted("highlighted");
const qot::HashStringConst kEnabled("enabled");
const qot::HashStringConst kIsLoading("is_loading");
const qot::HashStringConst kIsHidden("is_hidden");
const qot::HashStringConst kIsDevelop("is_develop");
const qot::HashStringConst kAction("action");
const qot::HashStringConst kLeaderboardsAction("LB_ARE_AVAILABLE");
const qot::HashStringConst kSelectTrigger("HOME_OPTION_SELECTED");
const qot::HashStringConst kResetTrigger("ResetHomeSelection");

}  // namespace

THomeMenuProvider::THomeMenuProvider(const qot::HashStringNS& name, const resLock& document, const char* platform,
                                     bool developerMode)
    : TDataDrivenInformationProvider(name, document) {
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(kSelectTrigger.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TPlain(
                                                      this, &THomeMenuProvider::OnOptionSelected)));
    states->RegisterTrigger(kResetTrigger.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TPlain(
                                                     this, &THomeMenuProvider::OnResetSelection)));
    mTriggers = true;
  }
  const s32 count = TDataDrivenInformationProvider::GetCount();
  const u32 bounded = count > 0 ? (u32(count) < kMaxEntries ? u32(count) : kMaxEntries) : 0;
  // The leaderboards have no service on these platforms.
  const bool leaderboardsPlatform =
      platform && sal::StrICmp(platform, "android") != 0 && sal::StrICmp(platform, "renren") != 0;
  for (u32 i = 0; i < bounded; ++i) {
    TDataDrivenInformationProvider::SetCurrentItem(s32(i));
    const float hidden = TDataDrivenInformationProvider::GetValue(kIsHidden.Get());
    const float develop = TDataDrivenInformationProvider::GetValue(kIsDevelop.Get());
    const bool show = hidden == 0.0f && (develop == 0.0f || developerMode);
    const qot::HashStringNS action(TDataDrivenInformationProvider::GetText(kAction.Get()));
    const bool keep = action == kLeaderboardsAction.Get() ? show && leaderboardsPlatform : show;
    if (keep) mVisible.push_back(s32(i));
  }
  TDataDrivenInformationProvider::SetCurrentItem(mVisible.empty() ? 0 : mVisible[0]);
}

THomeMenuProvider::~THomeMenuProvider() {
  if (mTriggers)
    if (CGameStates* states = GetGameStatesService()) {
      states->UnregisterTrigger(kSelectTrigger.Get());
      states->UnregisterTrigger(kResetTrigger.Get());
    }
}

s32 THomeMenuProvider::GetCount() { return s32(mVisible.size()); }

s32 THomeMenuProvider::GetElementOfVisible(s32 visible) const {
  return visible >= 0 && u32(visible) < mVisible.size() ? mVisible[u32(visible)] : -1;
}

void THomeMenuProvider::SetCurrentItem(s32 index) {
  mCurrentVisible = index;
  // An index outside the visible list reads as a missing element.
  TDataDrivenInformationProvider::SetCurrentItem(GetElementOfVisible(index));
}

float THomeMenuProvider::GetValue(const qot::HashStringNS& field) {
  if (field == kSelected.Get()) return mCurrentVisible == mPicked ? 1.0f : 0.0f;
  if (field == kHighlighted.Get()) return mCurrentVisible == 0 ? 1.0f : 0.0f;
  if (field == kEnabled.Get()) {
    if (qot::HashStringNS(TDataDrivenInformationProvider::GetText(kAction.Get())) != kLeaderboardsAction.Get())
      return 1.0f;
    return frontend::IsGameCenterReady() ? 1.0f : 0.0f;
  }
  if (field == kIsLoading.Get()) {
    const s32 state = social::CHelper::GetInstance()
                          ? social::CHelper::GetInstance()->GetLoginState(social::CHelper::kGameCenter)
                          : 0;
    return state == social::CHelper::kLoggingIn || state == social::CHelper::kLoggingInAgain ? 1.0f : 0.0f;
  }
  return TDataDrivenInformationProvider::GetValue(field);
}

float THomeMenuProvider::GetMaxValue(const qot::HashStringNS& field) {
  return TDataDrivenInformationProvider::GetMaxValue(field);
}

const char* THomeMenuProvider::GetText(const qot::HashStringNS& field) {
  return TDataDrivenInformationProvider::GetText(field);
}

void THomeMenuProvider::OnOptionSelected() {
  // An entry drawn disabled (the leaderboards without Game Center) says why on its face; picking it
  // would open a screen with nothing behind it.
  if (GetValue(kEnabled.Get()) == 0.0f) return;
  mPicked = mHighlighted;
  // The action of the entry made current last, as the view left it.
  const qot::HashStringNS action(TDataDrivenInformationProvider::GetText(kAction.Get()));
  if (CGameStates* states = GetGameStatesService()) states->QueueAction(action, 0);
  MarkChanged();
}

void THomeMenuProvider::OnResetSelection() {
  mPicked = -1;
  MarkChanged();
}

}  // namespace qoz::game
