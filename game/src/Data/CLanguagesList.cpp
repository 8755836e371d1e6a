#include "Data/CLanguagesList.h"

#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/app/CDownloadNewContentModule.h"
#include "gut/CTranslate.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"
#include "sal/device.h"

namespace qoz::game {

namespace {

CLanguagesList::TAssetsFlush gAssetsFlush = nullptr;

constexpr u32 kLanguagesEntry = 18;
const qot::HashStringConst kProviderName("LanguagesProvider");
const qot::HashStringConst kFlagProviderName("LanguageFlagProvider");
const qot::HashStringConst kSelectedTrigger("Tarvock_LanguageSelected");
const qot::HashStringConst kGoToTrigger("Tarvock_GoToSelectedLanguage");
const qot::HashStringConst kImageKey("image");
const qot::HashStringConst kNameKey("name");
const qot::HashStringConst kSelectedKey("selected");

const char* const kFontSetNames[CLanguagesList::kFontSetCount] = {"european", "chinese",  "korean",
                                                                  "japanese", "russian", "thai"};

// The font families, each in the eight sizes that go into slots 0 to 6 and 8, and the family of each
// font set (russian uses the european files; chinese and japanese share theirs).
const char* const kFontFileNames[4][CLanguagesList::kFontFiles] = {
    {"data/fonts/qva12.font", "data/fonts/qva16.font", "data/fonts/qva20.font", "data/fonts/qva24.font",
     "data/fonts/qva28.font", "data/fonts/qva32.font", "data/fonts/qva36.font", "data/fonts/qva40.font"},
    {"data/fonts/japanese_chinese_12.font", "data/fonts/japanese_chinese_16.font",
     "data/fonts/japanese_chinese_20.font", "data/fonts/japanese_chinese_24.font",
     "data/fonts/japanese_chinese_28.font", "data/fonts/japanese_chinese_32.font",
     "data/fonts/japanese_chinese_36.font", "data/fonts/japanese_chinese_40.font"},
    {"data/fonts/korean12.font", "data/fonts/korean16.font", "data/fonts/korean20.font", "data/fonts/korean24.font",
     "data/fonts/korean28.font", "data/fonts/korean32.font", "data/fonts/korean36.font", "data/fonts/korean40.font"},
    {"data/fonts/thai12.font", "data/fonts/thai16.font", "data/fonts/thai20.font", "data/fonts/thai24.font",
     "data/fonts/thai28.font", "data/fonts/thai32.font", "data/fonts/thai36.font", "data/fonts/thai40.font"},
};
const u32 kFamilyOfSet[CLanguagesList::kFontSetCount] = {0, 1, 2, 1, 0, 3};
const char* const kIconFont = "data/fonts/qva110.font";
constexpr u32 kIconSlot = 7;

s32 FontSetFromName(const char* name) {
  for (s32 i = 0; i < CLanguagesList::kFontSetCount; ++i)
    if (sal::StrICmp(name, kFontSetNames[i]) == 0) return i;
  return CLanguagesList::kEuropean;
}

}  // namespace

// ---- the flag provider ----

qot::HashStringNS CLanguagesList::CFlagProvider::GetName() { return kFlagProviderName.Get(); }

const char* CLanguagesList::CFlagProvider::GetText(const qot::HashStringNS& key) const {
  return key == kImageKey.Get() ? mImage.GetFullPath() : nullptr;
}

void CLanguagesList::CFlagProvider::SetImage(const resFileId& image) {
  mImage = image;
  Touch();
}

// ---- the data: the language menu's provider ----

CLanguagesList::TData::TData() { gui::IInformationProvider::Register(kProviderName.Get(), this); }

CLanguagesList::TData::~TData() { cfg::DestroyObject(0, mLanguages); }

float CLanguagesList::TData::GetValue(const qot::HashStringNS& key) {
  if (key != kSelectedKey.Get() || !mLanguages) return 0.0f;
  return mCursor == mLanguages->GetCurrentLanguage() ? 1.0f : 0.0f;
}

const char* CLanguagesList::TData::GetText(const qot::HashStringNS& key) {
  const bool inRange = mCursor >= 0 && u32(mCursor) < mEntries.size();
  if (key == kNameKey.Get()) {
    if (!inRange) return "";
    return mLanguages ? mLanguages->Translate(mEntries[u32(mCursor)].mKey.c_str())
                      : mEntries[u32(mCursor)].mKey.c_str();
  }
  if (key == kImageKey.Get()) return inRange ? mEntries[u32(mCursor)].mImage.GetFullPath() : "";
  return nullptr;
}

bool CLanguagesList::TData::ReadLanguages(const resLock& languages, dtl::vector<TEntry>& entries,
                                          CTranslateLanguages& files) {
  entries.clear();
  const u32 count = languages.IsValid() && languages.cell->IsCellArray() ? languages.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) {
    const resLock item = languages.Item(i);
    TEntry* entry = entries.push_back(TEntry());
    if (!entry) return false;
    entry->mKey = ResReadHashString(item.DictFind("key"), qot::HashStringNS());
    entry->mFontSet = FontSetFromName(ResReadString(item.DictFind("font"), "european"));
    entry->mImage = ResReadFileId(item.DictFind("image"), resFileId());
    entry->mDefault = ResReadBool(item.DictFind("default"), false);
    // An empty code would occur in every preferred language: it counts as none.
    const char* iso = ResReadString(item.DictFind("iso"), nullptr);
    entry->mHasIso = iso && iso[0];
    if (entry->mHasIso) {
      entry->mIso = iso;
      for (u32 c = 0; c < entry->mIso.size(); ++c) entry->mIso[c] = char(sal::ToLower(u8(entry->mIso[c])));
    }
    const resLock translations = item.DictFind("translations");
    if (translations.IsValid() && translations.cell->IsCellArray()) {
      for (u32 t = 0; t < translations.GetSize(); ++t)
        files.AddTranslationFile(int(i), ResReadFileId(translations.Item(t), resFileId()));
    } else {
      files.AddTranslationFile(int(i), ResReadFileId(translations, resFileId()));
    }
  }
  return true;
}

// ---- the list ----

void CLanguagesList::SetAssetsFlush(TAssetsFlush flush) { gAssetsFlush = flush; }

CLanguagesList* CLanguagesList::Get() {
  CSingleton<CLanguagesList>::Create();
  return CSingleton<CLanguagesList>::Get();
}

const char* CLanguagesList::GetFontSetName(s32 set) {
  return set >= 0 && set < kFontSetCount ? kFontSetNames[set] : nullptr;
}

const char* CLanguagesList::GetFontFile(s32 set, u32 slot) {
  if (set < 0 || set >= kFontSetCount || slot > kFontFiles) return nullptr;
  if (slot == kIconSlot) return kIconFont;
  return kFontFileNames[kFamilyOfSet[set]][slot < kIconSlot ? slot : slot - 1];
}

CLanguagesList::CLanguagesList() : mData(cfg::CreateObject<TData>(0)) {}

CLanguagesList::~CLanguagesList() { Shutdown(); }

bool CLanguagesList::Init(CTranslate* service, CChannel* channel) {
  if (!mData || !service) return false;
  if (mInitialised) return true;
  if (!mData->mLanguages) {
    mData->mService = service;
    mData->mLanguages = cfg::CreateObject<CTranslateLanguages>(0, cfg::TMemoryMonitorInfo(), &service->GetProvider());
  }
  if (!mData->mLanguages || !LoadLanguages()) {
    // A retry starts over: nothing of this attempt stays behind.
    cfg::DestroyObject(0, mData->mLanguages);
    mData->mLanguages = nullptr;
    mData->mService = nullptr;
    mData->mEntries.clear();
    return false;
  }
  mInitialised = true;
  SelectLanguage(GetSystemLanguage(), true);
  mData->SetHighlightObject(GetCurrentLanguage());
  mData->MarkChanged();
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(&mData->mFlag);
  if (channel) channel->RegisterCallback<TMsgSettingsLoaded>(this, &CLanguagesList::OnMsgSettingsLoaded);
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(kSelectedTrigger.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(
                                                        this, &CLanguagesList::OnLanguageSelected)));
    states->RegisterTrigger(kGoToTrigger.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(
                                                    this, &CLanguagesList::OnGoToSelectedLanguage)));
    mTriggersRegistered = true;
  }
  return true;
}

void CLanguagesList::UnregisterTriggers() {
  if (!mTriggersRegistered) return;
  mTriggersRegistered = false;
  if (CGameStates* states = GetGameStatesService()) {
    states->UnregisterTrigger(kSelectedTrigger.Get());
    states->UnregisterTrigger(kGoToTrigger.Get());
  }
}

void CLanguagesList::Shutdown() {
  // The states and the GUI must not keep calling into a list that is gone.
  UnregisterTriggers();
  if (!mData) return;
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(&mData->mFlag);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
  mInitialised = false;
}

bool CLanguagesList::LoadLanguages() {
  resFileId file;
  if (!mData || !mData->mLanguages || !CTarvockFileRegistry::Get()->GetFile(kLanguagesEntry, &file)) return false;
  resLock document;
  if (!OpenResLock(document, file)) return false;
  const resLock languages = document.DictFind("languages");
  if (!languages.IsValid()) return false;
  return TData::ReadLanguages(languages, mData->mEntries, *mData->mLanguages);
}

int CLanguagesList::Match(const char* text) const {
  if (!mData || !text) return -1;
  char lowered[kPreferredLength + 1];
  u32 n = 0;
  for (; text[n] && n < kPreferredLength; ++n) lowered[n] = char(sal::ToLower(u8(text[n])));
  lowered[n] = '\0';
  for (u32 i = 0; i < mData->mEntries.size(); ++i) {
    const TEntry& e = mData->mEntries[i];
    if (e.mHasIso && sal::StrStr(lowered, e.mIso.c_str())) return int(i);
  }
  return -1;
}

int CLanguagesList::FindLanguage(const char* text) const { return Match(text); }

int CLanguagesList::GetSystemLanguage() const {
  const int found = Match(sal::GetPreferredLanguage());
  if (found >= 0 || !mData) return found >= 0 ? found : 0;
  for (u32 i = 0; i < mData->mEntries.size(); ++i)
    if (mData->mEntries[i].mDefault) return int(i);
  return 0;
}

const char* CLanguagesList::GetSystemLanguageIso() const { return GetIsoCode(GetSystemLanguage()); }

const CLanguagesList::TEntry* CLanguagesList::GetEntry(int index) const {
  return mData && index >= 0 && u32(index) < mData->mEntries.size() ? &mData->mEntries[u32(index)] : nullptr;
}

const char* CLanguagesList::GetIsoCode(int index) const {
  const TEntry* e = GetEntry(index);
  return e && e->mHasIso ? e->mIso.c_str() : nullptr;
}

int CLanguagesList::GetCurrentLanguage() const {
  // No language selected yet reads as the first.
  const int current = mData && mData->mLanguages ? mData->mLanguages->GetCurrentLanguage() : 0;
  return current < 0 ? 0 : current;
}

void CLanguagesList::SelectLanguage(int index, bool force) {
  const TEntry* entry = GetEntry(index);
  if (!entry || !mData->mLanguages) return;
  const int previous = mData->mLanguages->GetCurrentLanguage();
  if (index == previous && !force) return;
  mData->mLanguages->SelectLanguage(index, force);
  SetFonts(previous, index, force);
  mData->mFlag.SetImage(entry->mImage);
  mData->SetHighlightObject(index);
  mData->MarkChanged();
  // Localized packages are mounted under the language's code; the module remounts them when it
  // changed.
  if (CGameApp* app = CGameApp::GetInstance(); app && entry->mHasIso) {
    if (CGameModuleManager* modules = app->GetModuleManager())
      if (auto* download = modules->FindModule<gut::app::CDownloadNewContentModule>())
        download->SetLanguage(entry->mIso.c_str());
  }
  // Text pictures and other pictures of the old language load again.
  if (gAssetsFlush) gAssetsFlush();
}

void CLanguagesList::SetFonts(int oldIndex, int newIndex, bool force) {
  const TEntry* before = GetEntry(oldIndex);
  const TEntry* after = GetEntry(newIndex);
  const s32 oldSet = before ? before->mFontSet : -1;
  const s32 newSet = after ? after->mFontSet : -1;
  if (oldSet == newSet && !force) return;
  if (newSet >= 0)
    for (u32 slot = 0; slot <= kFontFiles; ++slot)
      if (slot != kIconSlot) CFontSlots::SetFont(slot, resFileId(GetFontFile(newSet, slot)));
  CFontSlots::SetFont(kIconSlot, resFileId(kIconFont));
}

void CLanguagesList::OnMsgSettingsLoaded(const TMsgSettingsLoaded*) {
  if (mData && mData->mLanguages) SelectLanguage(mData->mLanguages->GetCurrentLanguage(), true);
}

void CLanguagesList::OnLanguageSelected(const CPropTable&) {
  gui::IInformationProvider::MarkAllChanged();
  if (mData) SelectLanguage(mData->GetHighlightObject(), false);
}

void CLanguagesList::OnGoToSelectedLanguage(const CPropTable&) {
  if (mData) mData->mGoTo = true;
}

}  // namespace qoz::game
