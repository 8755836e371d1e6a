#include "Data/GuiStandIns.h"

#include "sal/clock.h"

namespace qoz::game {

// ---- language files ----

bool CTranslateLanguages::AddTranslationFile(int language, const resFileId& file) {
  if (language < 0 || u32(language) > mLanguages.size()) return false;
  if (u32(language) == mLanguages.size() && !mLanguages.push_back(dtl::vector<resFileId>())) return false;
  if (!mLanguages[u32(language)].push_back(file)) return false;
  // The provider selects its language 0 with the first file; the list follows it.
  if (mProvider) mProvider->AddLanguageFile(language, file);
  if (mCurrent < 0) SelectLanguage(0, false);
  return true;
}

void CTranslateLanguages::SelectLanguage(int language, bool force) {
  if (language < 0 || u32(language) >= mLanguages.size()) return;
  if (language == mCurrent && !force) return;
  mCurrent = language;
  ++mLoads;
  if (mProvider && (mProvider->GetLanguage() != language || force)) mProvider->SetLanguage(language, true);
}

const dtl::vector<resFileId>* CTranslateLanguages::GetFiles(int language) const {
  return language >= 0 && u32(language) < mLanguages.size() ? &mLanguages[u32(language)] : nullptr;
}

// ---- font slots ----

namespace {

struct TFontSlots {
  resFileId files[CFontSlots::kSlotCount];
  u32 changes = 0;
};

TFontSlots& Fonts() {
  static TFontSlots sSlots;
  return sSlots;
}

}  // namespace

void CFontSlots::SetFont(u32 slot, const resFileId& file) {
  if (slot >= kSlotCount) return;
  Fonts().files[slot] = file;
  ++Fonts().changes;
}

resFileId CFontSlots::GetFont(u32 slot) { return slot < kSlotCount ? Fonts().files[slot] : resFileId(); }
u32 CFontSlots::GetChangeCount() { return Fonts().changes; }

void CFontSlots::Reset() {
  for (resFileId& f : Fonts().files) f = resFileId();
  Fonts().changes = 0;
}

// ---- information providers ----

namespace {

struct TNamedProvider {
  qot::HashStringNS name;
  IInformationProvider* provider = nullptr;
};

dtl::vector<TNamedProvider>& Providers() {
  static dtl::vector<TNamedProvider> sProviders;
  return sProviders;
}

}  // namespace

IInformationProvider::~IInformationProvider() { Unregister(this); }

void IInformationProvider::Register(const qot::HashStringNS& name, IInformationProvider* provider) {
  if (!provider) return;
  for (TNamedProvider& p : Providers()) {
    if (p.name != name) continue;
    p.provider = provider;
    return;
  }
  Providers().push_back(TNamedProvider{name, provider});
}

void IInformationProvider::Unregister(IInformationProvider* provider) {
  dtl::vector<TNamedProvider>& all = Providers();
  for (u32 i = all.size(); i-- > 0;)
    if (all[i].provider == provider) all.erase(all.begin() + i);
}

IInformationProvider* IInformationProvider::Find(const qot::HashStringNS& name) {
  for (const TNamedProvider& p : Providers())
    if (p.name == name) return p.provider;
  return nullptr;
}

void IInformationProvider::MarkChanged(IInformationProvider* provider) {
  if (!provider) return;
  const u32 now = u32(sal::GetTimeMs());
  provider->mStamp = now > provider->mStamp ? now : provider->mStamp + 1;
}

void IInformationProvider::MarkAllChanged() {
  for (const TNamedProvider& p : Providers()) MarkChanged(p.provider);
}

void ReleaseGuiStandIns() {
  CFontSlots::Reset();
  Providers().free_mem();
}

}  // namespace qoz::game
