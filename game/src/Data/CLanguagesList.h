#pragma once
// The languages the game offers (entry 18 of the data-file table): each with its code, translation
// files, font set and flag image. At start-up the list picks the language of the device's preferred
// language; whenever a language is selected it switches the translation service, puts the language's
// fonts into the GUI's font slots and shows its flag. It answers language menus as the information
// provider "LanguagesProvider" and the current flag as the GUI data provider "LanguageFlagProvider".
#include "Data/GuiStandIns.h"
#include "gui/widgets/IInformationProvider.h"
#include "Game/CSingleton.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz {
class CPropTable;
class CTranslate;
}  // namespace qoz

namespace qoz::game {

class CChannel;

// Sent on the application channel once the player's settings are loaded.
struct TMsgSettingsLoaded {
  u8 mUnused = 0;
};

class CLanguagesList : public CWeakRefTarget {
 public:
  enum EFontSet : s32 { kEuropean, kChinese, kKorean, kJapanese, kRussian, kThai, kFontSetCount };
  static constexpr u32 kFontFiles = 8;
  static constexpr u32 kPreferredLength = 31;

  struct TEntry {
    qot::HashStringNS mKey;
    dtl::string mIso;  // lower-cased
    bool mHasIso = false;
    s32 mFontSet = kEuropean;
    resFileId mImage;
    bool mDefault = false;
  };

  // The flag of the selected language, for the GUI.
  class CFlagProvider : public gui::IGameDataProvider {
   public:
    qot::HashStringNS GetName() override;
    // The full path of the flag image for "image"; null for any other key.
    const char* GetText(const qot::HashStringNS& key) const;
    void SetImage(const resFileId& image);
    const resFileId& GetImage() const { return mImage; }

   private:
    resFileId mImage;
  };

  // The language menu's rows, entered in the GUI's registry of information providers.
  struct TData : public gui::IInformationProvider {
    TData();
    ~TData() override;

    s32 GetCount() override { return s32(mEntries.size()); }
    void SetCurrentItem(s32 row) override { mCursor = row; }
    // "selected": 1 for the row of the current language.
    float GetValue(const qot::HashStringNS& key) override;
    // "name": the translated display name of the row's language; "image": its flag's full path; null
    // for any other field.
    const char* GetText(const qot::HashStringNS& key) override;
    // Set by the trigger that goes on to the selected language.
    bool mGoTo = false;
    // The entries of the "languages" array, in order, with their translation files registered for
    // their positions; false when an entry could not be stored.
    static bool ReadLanguages(const resLock& languages, dtl::vector<TEntry>& entries, CTranslateLanguages& files);

    dtl::vector<TEntry> mEntries;
    CTranslate* mService = nullptr;
    CTranslateLanguages* mLanguages = nullptr;  // owned; over the service's text provider
    CFlagProvider mFlag;
    int mCursor = 0;
  };

  static CLanguagesList* Get();
  // What empties the GUI assets cache after a language change (its system lies above this one and
  // installs it); null: nothing to empty.
  using TAssetsFlush = void (*)();
  static void SetAssetsFlush(TAssetsFlush flush);
  static const char* GetFontSetName(s32 set);
  // The set's file for a slot (0 to 8, slot 7 having none of its own); null when out of range.
  static const char* GetFontFile(s32 set, u32 slot);

  CLanguagesList();
  ~CLanguagesList();
  CLanguagesList(const CLanguagesList&) = delete;
  CLanguagesList& operator=(const CLanguagesList&) = delete;

  // False without a service or when the document cannot be read (nothing is then registered).
  bool Init(CTranslate* service, CChannel* channel);
  void Shutdown();
  bool LoadLanguages();
  void SelectLanguage(int index, bool force);
  int GetSystemLanguage() const;
  // The first language whose code occurs in the text; -1 when none.
  int FindLanguage(const char* text) const;
  const char* GetSystemLanguageIso() const;
  const char* GetIsoCode(int index) const;
  int GetCurrentLanguage() const;
  void SetFonts(int oldIndex, int newIndex, bool force);

  u32 GetLanguageCount() const { return mData ? mData->mEntries.size() : 0; }
  const TEntry* GetEntry(int index) const;
  TData* GetData() const { return mData; }
  CTranslateLanguages* GetLanguages() const { return mData ? mData->mLanguages : nullptr; }

  void OnMsgSettingsLoaded(const TMsgSettingsLoaded* message);
  void OnLanguageSelected(const CPropTable& arguments);
  void OnGoToSelectedLanguage(const CPropTable& arguments);

 private:
  // The first language whose code occurs in the lower-cased first 31 characters; -1 when none.
  int Match(const char* text) const;
  void UnregisterTriggers();

  TData* mData = nullptr;
  bool mInitialised = false;
  bool mTriggersRegistered = false;
};

}  // namespace qoz::game
