#pragma once
// What the application framework needs of the GUI system, which loads after it: a bridge interface
// that the GUI installs, and the GUI's data providers that the application services build on (the
// game-data manager, the key-value provider behind the settings and the translation provider).
//
// Until the GUI system is installed, GetGuiSystem answers null: the application then schedules no GUI,
// routes no input to it, and the game states receive no GUI actions or drawn frames.
#include "numeric/GColor.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/input/TInputEvent.h"
#include "qot/io/CFileId.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
class CRes;
}

namespace qoz::gui {

class CGameDataManager;
class CGameDataQuery;

// A source of values that GUI layouts bind to by the provider's name.
class IGameDataProvider {
 public:
  IGameDataProvider() = default;
  virtual ~IGameDataProvider() = default;
  IGameDataProvider(const IGameDataProvider&) = delete;
  IGameDataProvider& operator=(const IGameDataProvider&) = delete;

  virtual qot::HashStringNS GetName() = 0;
  virtual void OnRegister(CGameDataManager* manager) { (void)manager; }
  virtual bool IsPersistent() { return false; }
  // Bound values are read again when it moves.
  virtual u32 GetChangeStamp() { return mStamp; }
  // The provider's saved form: its own dictionary of the saved data. Load answers whether it took
  // the dictionary; a provider with nothing to keep takes nothing and writes nothing.
  virtual bool Load(const resLock& dictionary) {
    (void)dictionary;
    return false;
  }
  virtual void Save(res::CEditResRef& dictionary) { (void)dictionary; }

  // ---- bound queries (gut/CGameDataQuery.h) ----
  // Prepares a query from its description; the default takes element 1 as the key (kind 0), as a
  // key-value provider reads [name, key].
  virtual void BindQuery(CGameDataQuery* query, const resLock& description);
  // Releases what BindQuery made for the query.
  virtual void UnbindQuery(CGameDataQuery* query) { (void)query; }
  virtual bool GetBool(const CGameDataQuery& query) {
    (void)query;
    return false;
  }
  virtual float GetFloat(const CGameDataQuery& query) {
    (void)query;
    return 0.0f;
  }
  // Text owned by the provider, valid until its next change.
  virtual const char* GetString(const CGameDataQuery& query) {
    (void)query;
    return "";
  }
  virtual GColor<float> GetColor(const CGameDataQuery& query) {
    (void)query;
    return GColor<float>(1.0f, 1.0f, 1.0f, 1.0f);
  }
  virtual void SetBool(const CGameDataQuery& query, bool value) {
    (void)query;
    (void)value;
  }
  virtual void SetFloat(const CGameDataQuery& query, float value) {
    (void)query;
    (void)value;
  }
  virtual void SetString(const CGameDataQuery& query, const char* value) {
    (void)query;
    (void)value;
  }
  virtual void SetColor(const CGameDataQuery& query, float r, float g, float b, float a) {
    (void)query;
    (void)r;
    (void)g;
    (void)b;
    (void)a;
  }
  // The change time of what the query reads (null: of the whole provider).
  virtual u32 GetChangeTime(const CGameDataQuery* query) {
    (void)query;
    return GetChangeStamp();
  }

 protected:
  // Moves the stamp to the game clock, and at least one step on, so every change is seen.
  void Touch();
  u32 mStamp = 0;
};

// The registry of data providers, one per name.
class CGameDataManager {
 public:
  CGameDataManager() = default;
  // Overwrites the cipher keys before their memory goes back.
  ~CGameDataManager();
  CGameDataManager(const CGameDataManager&) = delete;
  CGameDataManager& operator=(const CGameDataManager&) = delete;

  // Enters the provider under its name (replacing one of the same name), then calls its hook.
  void RegisterProvider(IGameDataProvider* provider);
  // Erases the provider registered under the provider's name, when it is that provider.
  void UnregisterProvider(IGameDataProvider* provider);
  IGameDataProvider* FindProvider(const qot::HashStringNS& name) const;
  // Erases the entry of that name and answers the provider it held (null when none).
  IGameDataProvider* RemoveProvider(const qot::HashStringNS& name);
  // Binds the query to the provider that element 0 of the description names (the query is unbound
  // first); a name nobody registered leaves it unbound and asks no provider.
  void BindParameter(CGameDataQuery* query, const resLock& description);
  u32 GetBoundQueryCount() const { return mQueries.size(); }
  // The provider is one of the registered ones (compared by address, never called).
  bool IsRegistered(const IGameDataProvider* provider) const;
  u32 GetProviderCount() const { return mProviders.size(); }

  // The cipher keys of the profile save store (header, body). They come from the configuration and
  // are kept in memory only: nothing here writes them to a log or a file. Null reads as empty.
  // The save cipher's keys: a header key of exactly 8 characters and a body key of at least 32, kept
  // as the body key combined with the header key. False (the keys in use stay) for any other pair.
  static constexpr u32 kHeaderKeyLength = 8;
  static constexpr u32 kMinBodyKeyLength = 32;
  bool SetCryptKeys(const char* headerKey, const char* bodyKey);
  const char* GetHeaderKey() const { return mHeaderKey.c_str(); }
  const char* GetBodyKey() const { return mBodyKey.c_str(); }

  // The profile save: one dictionary per persistent provider that wrote something, under the
  // provider's name, then "version" and the device identity, written through the save store
  // (gut/CSaveStore.h: enciphered, backup first). False when nothing could be written whole.
  bool Save(const qot::io::CFileId& file);
  // One record written through the same store, whatever the providers hold.
  bool WriteRecord(const qot::io::CFileId& file, const res::CRes& record);
  // The file, else its backup, each refused when it belongs to another device (flag 1: also when it
  // carries no identity). False (out cleared) when neither is usable.
  bool LoadFile(const qot::io::CFileId& file, u32 flag, res::CRes& out);
  // Hands every registered provider with an entry in the save its dictionary, each on its own: one
  // that refuses its data does not keep the others from theirs. False when no copy was usable (no
  // provider is touched then) or when a provider refused.
  bool Load(const qot::io::CFileId& file, u32 flags);
  // The "uniqueid" a save stores: the device's stored unique id as it is. False (out empty) when the
  // device has none yet; a save then carries no identity and reads as an older build's file.
  static bool GetDeviceId(dtl::string& out);
  // Whether a stored identity (a dictionary, or a plain id text) is this device's.
  static bool IsThisDevice(const resLock& stored);
  float GetSaveVersion() const { return mSaveVersion; }
  // The newest change stamp among the persistent providers (0 without any).
  u32 GetLatestChangeTime() const;

 private:
  friend class CGameDataQuery;
  // Unbinds every query bound to the provider, before it leaves the registry.
  void UnbindQueries(const IGameDataProvider* provider);
  void Forget(CGameDataQuery* query);

  dtl::vector<IGameDataProvider*> mProviders;
  dtl::vector<CGameDataQuery*> mQueries;
  dtl::string mHeaderKey;
  dtl::string mBodyKey;
  float mSaveVersion = 0.0f;
};

// A named table of ints, floats and texts, stored persistently when the flag is set.
class CKeyValueProvider : public IGameDataProvider {
 public:
  CKeyValueProvider(const qot::HashStringNS& name, bool persistent);
  ~CKeyValueProvider() override;

  qot::HashStringNS GetName() override { return mName; }
  bool IsPersistent() override { return mPersistent; }

  // Each set adds the key when absent and moves the stamp only when the value changed.
  void SetInt(const qot::HashStringNS& key, s32 value);
  void SetFloat(const qot::HashStringNS& key, float value);
  void SetString(const qot::HashStringNS& key, const char* text);
  void SetFloatIfMissing(const qot::HashStringNS& key, float value);
  void SetStringIfMissing(const qot::HashStringNS& key, const char* text);
  // The id of the text (the empty id for none), only when the key is absent.
  void SetIdIfMissing(const qot::HashStringNS& key, const char* text);
  // Adds the colour when absent, replaces a stored colour that differs; any other value stays.
  void SetColor(const qot::HashStringNS& key, float r, float g, float b, float a);
  // (0, 0, 0, 0) when absent or not a colour.
  GColor<float> GetColor(const qot::HashStringNS& key) const;
  // Each pair of the dictionary is added, or replaces a stored value of the same kind; a value of
  // another kind stays and the answer is false. The change time does not move.
  bool Merge(const resLock& dictionary);
  // 0 or the empty text when absent; numbers convert between int and float.
  s32 GetInt(const qot::HashStringNS& key) const;
  float GetFloat(const qot::HashStringNS& key) const;
  const char* GetString(const qot::HashStringNS& key) const;
  bool HasKey(const qot::HashStringNS& key) const;
  u32 GetCount() const { return mValues.size(); }
  // A key whose value is never saved with the table (a secret the game hands over for one request).
  void SetTransient(const qot::HashStringNS& key);
  // Logs nothing: the dump has no effect in this system.
  void Dump() {}

  // A bound query reads and writes the value under its key.
  using IGameDataProvider::GetFloat;
  using IGameDataProvider::GetString;
  using IGameDataProvider::SetFloat;
  using IGameDataProvider::SetString;
  bool GetBool(const CGameDataQuery& query) override;
  float GetFloat(const CGameDataQuery& query) override;
  const char* GetString(const CGameDataQuery& query) override;
  GColor<float> GetColor(const CGameDataQuery& query) override;
  void SetBool(const CGameDataQuery& query, bool value) override;
  void SetFloat(const CGameDataQuery& query, float value) override;
  void SetString(const CGameDataQuery& query, const char* value) override;
  void SetColor(const CGameDataQuery& query, float r, float g, float b, float a) override;

  // Saved as {"data": values}: numbers, texts, ids and colours (four floats); other cells are
  // skipped. Flat dictionaries of older saves are read as the values.
  bool Load(const resLock& dictionary) override;
  void Save(res::CEditResRef& dictionary) override;

 private:
  enum EKind : s32 { kInt, kFloat, kText, kId, kColor };
  struct TValue {
    qot::HashStringNS mKey;
    s32 mKind = kInt;
    s32 mInt = 0;
    float mFloat = 0.0f;
    qot::HashStringCS mText;
    qot::HashStringNS mId;
    float mColor[4] = {0, 0, 0, 0};
  };
  // The cell as a value of its kind; false for cells no value is made of.
  static bool ReadValue(const resLock& cell, TValue& out);
  TValue* Find(const qot::HashStringNS& key);
  const TValue* Find(const qot::HashStringNS& key) const;
  TValue& Slot(const qot::HashStringNS& key, bool& added);

  qot::HashStringNS mName;
  bool mPersistent = false;
  dtl::vector<TValue> mValues;
  dtl::vector<qot::HashStringNS> mTransient;
};

// The GUI's text provider "translate": text keys to texts of the current language. Each language is
// a list of language files (resources: "data" the texts, each ended by a NUL; "keys" ids; "offsets"
// the place of each key's text in "data"); selecting a language loads its files into one sorted
// table, later files overriding earlier ones. Persistent: the save keeps the language number.
class CTranslate : public IGameDataProvider {
 public:
  CTranslate();
  ~CTranslate() override;

  qot::HashStringNS GetName() override;
  void OnRegister(CGameDataManager* manager) override { mManager = manager; }
  bool IsPersistent() override { return true; }

  // A number equal to the number of languages appends one; a greater one is refused (false). The
  // first file added selects language 0.
  bool AddLanguageFile(s32 language, const resFileId& file);
  // Nothing for a number at or past the count, or the current language without force.
  void SetLanguage(s32 language, bool force);
  s32 GetLanguage() const { return mCurrent; }
  u32 GetLanguageCount() const { return mLanguages.size(); }
  // The text of the key; the key's own text when it has none (recorded as missing); "" for null.
  const char* Translate(const char* key) const;
  const char* Translate(const qot::HashStringNS& key) const;
  // The key's text, or null (recorded as missing).
  const char* Find(const qot::HashStringNS& key) const;
  // What a layout shows for the key: its text; when the language lacks it (recorded as missing), the
  // first language's text; else "" (never the key).
  const char* ShownText(const qot::HashStringNS& key) const;
  const dtl::vector<qot::HashStringNS>& GetMissingKeys() const { return mMissing; }

  void BindQuery(CGameDataQuery* query, const resLock& description) override;
  void UnbindQuery(CGameDataQuery* query) override;
  using IGameDataProvider::GetFloat;
  using IGameDataProvider::GetString;
  float GetFloat(const CGameDataQuery& query) override;
  const char* GetString(const CGameDataQuery& query) override;
  void SetFloat(const CGameDataQuery& query, float value) override;
  bool Load(const resLock& dictionary) override;
  void Save(res::CEditResRef& dictionary) override;
  u32 GetChangeTime(const CGameDataQuery* query) override;

 private:
  struct TKey {
    qot::HashStringNS mKey;
    u32 mOffset = 0;
    u32 mTable = 0;
    u32 mOrder = 0;  // file order, so later files win
  };
  struct TTable {
    resLock mRes;
    const char* mText = nullptr;
  };
  struct TOneOf;
  struct TFilter;
  void SelectByValue(float value);
  // Loads the files, later files overriding earlier ones, into one table sorted by key.
  static void LoadTables(const dtl::vector<resFileId>& files, dtl::vector<TKey>& keys, dtl::vector<TTable>& tables);
  static const char* Lookup(const dtl::vector<TKey>& keys, const dtl::vector<TTable>& tables,
                            const qot::HashStringNS& key);

  dtl::vector<dtl::vector<resFileId>> mLanguages;
  s32 mCurrent = -1;
  float mValue = -1.0f;
  dtl::vector<TKey> mKeys;
  dtl::vector<TTable> mTables;
  // The first language's, while another is current.
  dtl::vector<TKey> mFallbackKeys;
  dtl::vector<TTable> mFallbackTables;
  u32 mLoadTime = 0;
  CGameDataManager* mManager = nullptr;
  mutable dtl::vector<qot::HashStringNS> mMissing;
};

}  // namespace qoz::gui

namespace qoz::gut {

// The GUI system as the application framework reaches it.
class IGuiSystem {
 public:
  // Listener event kinds the game states read.
  enum EEventKind : s32 {
    kEventAction = 0,      // a named action (a control's, or SendAction)
    kEventFrameDrawn = 5,  // sent once after every drawn GUI frame, with the empty name
  };
  using TListener = dtl::delegate<int(int kind, const qot::HashStringNS& name)>;

  virtual ~IGuiSystem() = default;
  // The fixed-step update (its own 33 ms clock) and the drawing, run by the scheduler.
  virtual void UpdateScheduled(u32 ms) = 0;
  virtual void RenderScheduled(u32 ms) = 0;
  // Feeds one input event; true when the GUI took it (a key it takes is marked handled).
  virtual bool ProcessInput(qot::input::TInputEvent& event) = 0;
  virtual void AddListener(const TListener& listener) = 0;
  virtual void RemoveListener(const TListener& listener) = 0;
  // The loaded layouts become this list, in drawing order; layouts before firstInput are drawn but
  // take no input. False when a new layout cannot be loaded.
  virtual bool SetLayouts(const dtl::vector<qot::io::CFileId>& layouts, u32 firstInput) = 0;
  virtual void SetLayerPosition(const qot::HashStringNS& layer, s32 position) = 0;
  virtual void RegisterVirtualUIs(const resLock& description) = 0;
  virtual bool IsVirtualUI(const qot::io::CFileId& id) = 0;
  // Whether the graphics GUI has a 2D layer of that name.
  virtual bool HasLayer(const qot::HashStringNS& name) = 0;
  virtual gui::CGameDataManager* GetGameDataManager() = 0;
  // Appends the actions the controls of that loaded layout can send (nothing when it is not loaded).
  virtual void CollectLayoutActions(const qot::io::CFileId& layout, dtl::vector<qot::HashStringNS>& names) {
    (void)layout;
    (void)names;
  }
  // Whether the font in that slot of the GUI's font manager has a glyph for the code point.
  virtual bool FontHasGlyph(s32 font, u32 code) {
    (void)font;
    (void)code;
    return false;
  }
};

// Installed by the GUI system when it starts, cleared when it stops.
void SetGuiSystem(IGuiSystem* gui);
IGuiSystem* GetGuiSystem();
inline bool IsGuiAvailable() { return GetGuiSystem() != nullptr; }

}  // namespace qoz::gut

namespace qoz {
// The GUI's game-data manager, null without a GUI system.
gui::CGameDataManager* GetGameDataManager();
}  // namespace qoz
