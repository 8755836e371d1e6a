#include "FrontEnd/CTutorialProvider.h"

#include "Data/CDeviceProfiles.h"
#include "Data/EventQueries.h"
#include "Events/CEvent.h"
#include "FrontEnd/FrontEndSupport.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kActive("active");
const qot::HashStringConst kSlide("slide");
const qot::HashStringConst kInGame("ingame");
const qot::HashStringConst kFile("file");
const qot::HashStringConst kEventRemainingTime("event_remaining_time");
const qot::HashStringConst kTutorialProvider("tutorial_provider");
const qot::HashStringConst kSlideIndexProvider("slide_idx_provider");
const qot::HashStringConst kSlides("slides");
const qot::HashStringConst kDefault("default");
const qot::HashStringConst kUpdatedOnRefTime("updated_on_ref_time");
const qot::HashStringConst kMatchModule("TarvockGameModule");

}  // namespace

void FormatRemainingTime(u32 seconds, char* out, u32 size) {
  sal::SPrintf(out, s32(size), "%ud %02uh %02um %02us", seconds / 86400u, (seconds / 3600u) % 24u,
               (seconds / 60u) % 60u, seconds % 60u);
}

// ---- the indicator row ----

CSlideIndexProvider::~CSlideIndexProvider() { gui::IInformationProvider::Unregister(this); }

float CSlideIndexProvider::GetValue(const qot::HashStringNS& field) {
  if (field == kActive.Get()) return mCurrent == mSelectedSlide ? 1.0f : 0.0f;
  return 0.0f;
}

// ---- the slides ----

CTutorialProvider::CTutorialProvider() = default;

CTutorialProvider::~CTutorialProvider() {
  gui::IInformationProvider::Unregister(this);
  cfg::DestroyObject(0, mSlideIndex);
  mSlideIndex = nullptr;
}

resLock CTutorialProvider::ChooseSlides(const resLock& slides, const dtl::vector<const char*>& tags) {
  if (slides.GetType() != res::TYPE_DICT) return resLock();
  const u32 count = tags.size() < kMaxTags ? tags.size() : kMaxTags;
  for (u32 i = 0; i < count; ++i) {
    if (!tags[i] || !tags[i][0]) continue;
    const resLock found = slides.DictFind(qot::HashStringNS(tags[i]));
    if (found.IsValid()) return found;
  }
  return slides.DictFind(kDefault.Get());
}

bool CTutorialProvider::Load(const resLock& description) {
  if (!description.IsValid()) return false;
  const qot::HashStringNS providerName = description.DictFind(kTutorialProvider.Get()).AsId(qot::HashStringNS());
  const qot::HashStringNS indexName = description.DictFind(kSlideIndexProvider.Get()).AsId(qot::HashStringNS());
  if (providerName.IsEmpty() || indexName.IsEmpty()) return false;
  const resLock slides = description.DictFind(kSlides.Get());
  if (!slides.IsValid()) return false;
  dtl::vector<const char*> tags;
  if (const CDeviceProfiles* profiles = CSingleton<CDeviceProfiles>::Get()) profiles->GetGuiTags(tags);
  const resLock chosen = ChooseSlides(slides, tags);
  if (!chosen.IsValid()) return false;
  CSlideIndexProvider* index = cfg::CreateObject<CSlideIndexProvider>(0);
  if (!index) return false;
  mData.mSlides.clear();
  const u32 count = chosen.GetType() == res::TYPE_ARRAY ? chosen.GetSize() : 0;
  const u32 kept = count < kMaxSlides ? count : kMaxSlides;
  for (u32 i = 0; i < kept; ++i) mData.mSlides.push_back(chosen.Item(i).AsId(qot::HashStringNS()));
  gui::IInformationProvider::Register(providerName, this);
  gui::IInformationProvider::Register(indexName, index);
  mSlideIndex = index;
  index->SetNumObjects(mData.mSlides.size());
  mUpdatedOnRefTime = description.DictFind(kUpdatedOnRefTime.Get()).AsBool(mUpdatedOnRefTime);
  return true;
}

s32 CTutorialProvider::GetCount() { return mSlideIndex ? mSlideIndex->GetCount() : 0; }

void CTutorialProvider::SetHighlightObject(s32 index) {
  mHighlighted = index;
  if (!mSlideIndex) return;
  mSlideIndex->SetSelectedSlide(u32(index));
  mSlideIndex->MarkChanged();
}

float CTutorialProvider::GetValue(const qot::HashStringNS& field) {
  if (field == kSlide.Get()) return float(mCurrent + 1u);
  if (field == kInGame.Get()) {
    CGameApp* app = CGameApp::GetInstance();
    const CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
    const u32 at = modules ? modules->FindModuleByName(kMatchModule.Get()) : CGameModuleManager::kNoModule;
    return at != CGameModuleManager::kNoModule && modules->GetDesc(at).mState == CGameModuleManager::kActive ? 1.0f
                                                                                                           : 0.0f;
  }
  return 0.0f;
}

const char* CTutorialProvider::GetText(const qot::HashStringNS& field) {
  if (field == kFile.Get()) return mCurrent < mData.mSlides.size() ? mData.mSlides[mCurrent].c_str() : field.c_str();
  if (field == kEventRemainingTime.Get()) {
    CChannelRegistry* registry = CChannelRegistry::Get();
    CChannel* application = registry ? registry->FindChannel("Application") : nullptr;
    if (!application) return field.c_str();
    TMsgQueryActiveEvent query;
    application->SendMessage(query);
    if (!query.mEvent) return field.c_str();
    // One buffer all tutorial providers share: the text holds until the next such request.
    static char text[128];
    FormatRemainingTime(query.mEvent->mRemaining > 0 ? u32(query.mEvent->mRemaining) : 0u, text, u32(sizeof text));
    return text;
  }
  return field.c_str();
}

}  // namespace qoz::game
