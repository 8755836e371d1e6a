#pragma once
// What the game data keeps of the GUI's state: the language files of the translation provider with
// its current language, and the files of the font slots. The language files go on to the translation
// provider, which loads their texts; the fonts go on to the GUI's font manager.
#include "gut/GuiServices.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"

namespace qoz::game {

// The language files of one text provider (the translation service's `gui::CTranslate`) and its
// current language.
class CTranslateLanguages {
 public:
  explicit CTranslateLanguages(gui::CTranslate* provider) : mProvider(provider) {}

  // A language number equal to the number of languages adds a language; one above it is refused. The
  // first file added selects language 0.
  bool AddTranslationFile(int language, const resFileId& file);
  // Nothing when the number is not below the number of languages, or when it is the current language and
  // force is clear; else it becomes the current language and its files are (re)loaded.
  void SelectLanguage(int language, bool force);
  // -1 while no language is selected. The provider's own when there is one: the saved settings
  // select their language through it (its Load), and that choice is the current one from then on.
  int GetCurrentLanguage() const {
    return mProvider && mProvider->GetLanguage() >= 0 ? mProvider->GetLanguage() : mCurrent;
  }
  u32 GetLanguageCount() const { return mLanguages.size(); }
  // The files of a language; null for a number out of range.
  const dtl::vector<resFileId>* GetFiles(int language) const;
  // How often a language was loaded: a reload is visible even when the language stays.
  u32 GetLoadCount() const { return mLoads; }
  const char* Translate(const char* key) const { return mProvider ? mProvider->Translate(key) : (key ? key : ""); }
  const char* Translate(const qot::HashStringNS& key) const {
    return mProvider ? mProvider->Translate(key) : key.c_str();
  }
  gui::CTranslate* GetProvider() const { return mProvider; }

 private:
  gui::CTranslate* mProvider;
  dtl::vector<dtl::vector<resFileId>> mLanguages;
  int mCurrent = -1;
  u32 mLoads = 0;
};

// The GUI font manager's slots (0 to 8).
class CFontSlots {
 public:
  static constexpr u32 kSlotCount = 9;
  // Puts a font file into a slot; a slot out of range is ignored. The GUI's font manager (when the
  // GUI runs) loads it into the same slot, from the package's form of the file (its name with
  // ".bin" after it), else from the name as given; a slot that already holds that file is not
  // loaded again. A file neither form of which loads is reported, and the slot keeps its font.
  static void SetFont(u32 slot, const resFileId& file);
  // The file in the slot; empty for a slot never set or out of range.
  static resFileId GetFont(u32 slot);
  // How many fonts were put into slots, for callers that watch reloads.
  static u32 GetChangeCount();
  static void Reset();
};

// Empties the font slots and gives their memory back: a table of the program's whole life holding
// engine strings. The application calls this as it shuts down, while the engine's heap and string
// manager are still there.
void ReleaseGuiStandIns();

}  // namespace qoz::game
