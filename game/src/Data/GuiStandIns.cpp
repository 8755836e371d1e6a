#include "Data/GuiStandIns.h"

#include "gui/CFont.h"
#include "gui/guiAPI.h"
#include "qot/debug/assert.h"
#include "sal/crt.h"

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

// The font manager names each font after the file it was read from.
bool Holds(const guiAPI& gui, u32 slot, const char* path) {
  const dtl::CRefPtr<gui::CFont> font = gui.GetFont(s32(slot));
  return font && sal::StrICmp(font->GetName().c_str(), path) == 0;
}

void LoadIntoGui(u32 slot, const resFileId& file) {
  const guiAPI gui = guiAPI::Get();
  if (!guiAPI::IsAvailable() || file.IsEmpty()) return;
  char packed[512];
  sal::SPrintf(packed, s32(sizeof packed), "%s.bin", file.GetFullPath());
  if (Holds(gui, slot, packed) || Holds(gui, slot, file.GetFullPath())) return;
  if (gui.SetFont(s32(slot), resFileId(packed)) || gui.SetFont(s32(slot), file)) return;
  QOZ_ASSERT_MSG(false, "font slot %u: the font \"%s\" cannot be loaded", slot, file.GetFullPath());
}

}  // namespace

void CFontSlots::SetFont(u32 slot, const resFileId& file) {
  if (slot >= kSlotCount) return;
  Fonts().files[slot] = file;
  ++Fonts().changes;
  LoadIntoGui(slot, file);
}

resFileId CFontSlots::GetFont(u32 slot) { return slot < kSlotCount ? Fonts().files[slot] : resFileId(); }
u32 CFontSlots::GetChangeCount() { return Fonts().changes; }

void CFontSlots::Reset() {
  for (resFileId& f : Fonts().files) f = resFileId();
  Fonts().changes = 0;
}

void ReleaseGuiStandIns() {
  CFontSlots::Reset();
}

}  // namespace qoz::game
