// The translation provider: language files, the sorted key table, the queries layouts bind.
#include <cmath>

#include "gut/CGameDataQuery.h"
#include "gut/GuiServices.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "res/CEditResRef.h"
#include "res/CResManager.h"
#include "res/resRef.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::gui {
namespace {

constexpr u32 kMaxMissingKeys = 1024;

enum EKind : s32 { kKey = 0, kLanguage = 1, kLanguageCount = 2, kNested = 3, kOneOf = 4, kFilter = 5 };

qot::HashStringNS Id(const char* text) { return qot::HashStringNS(text); }

// The number modulo the count, into 0 to count - 1 (-1 selects the last); 0 for non-finite numbers.
u32 Wrap(float value, u32 count) {
  if (!count || !std::isfinite(value)) return 0;
  const double m = std::fmod(std::floor(double(value)), double(count));
  const double wrapped = m < 0 ? m + double(count) : m;
  const u32 index = u32(wrapped);
  return index < count ? index : 0;
}

}  // namespace

struct CTranslate::TOneOf {
  dtl::vector<qot::HashStringNS> mKeys;
  CGameDataQuery mSelector;
};

// A character set for text input, built when first asked for and kept.
struct CTranslate::TFilter {
  enum EMode : s32 { kAscii = 0, kFont = 1 };
  s32 mMode = kAscii;
  s32 mFont = 0;
  bool mBuilt = false;
  dtl::string mText;

  void Build() {
    mBuilt = true;
    if (mMode == kAscii) {
      // Letters, digits and white space of the C locale, in code order.
      for (u32 c = 1; c < 256; ++c) {
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (space || alnum) mText.push_back(char(c));
      }
      return;
    }
    gut::IGuiSystem* gui = gut::GetGuiSystem();
    if (!gui) return;
    // Code 0 would end the text; surrogates have no UTF-8 form.
    for (u32 c = 1; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      if (!gui->FontHasGlyph(mFont, c)) continue;
      if (c < 0x80) {
        mText.push_back(char(c));
      } else if (c < 0x800) {
        mText.push_back(char(0xC0 | (c >> 6)));
        mText.push_back(char(0x80 | (c & 0x3F)));
      } else {
        mText.push_back(char(0xE0 | (c >> 12)));
        mText.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        mText.push_back(char(0x80 | (c & 0x3F)));
      }
    }
  }
};

CTranslate::CTranslate() = default;

CTranslate::~CTranslate() = default;

qot::HashStringNS CTranslate::GetName() { return Id("translate"); }

bool CTranslate::AddLanguageFile(s32 language, const resFileId& file) {
  if (language < 0 || u32(language) > mLanguages.size()) return false;
  if (u32(language) == mLanguages.size() && !mLanguages.push_back(dtl::vector<resFileId>())) return false;
  if (!mLanguages[u32(language)].push_back(file)) return false;
  if (mCurrent < 0) SetLanguage(0, false);
  return true;
}

void CTranslate::LoadTables(const dtl::vector<resFileId>& files, dtl::vector<TKey>& keysOut,
                            dtl::vector<TTable>& tables) {
  res::CResManager* resources = qot::GetResManager();
  u32 order = 0;
  for (u32 f = 0; f < files.size(); ++f) {
    TTable table;
    if (resources) table.mRes = resLock(resources->Load(files[f]));
    const resLock data = table.mRes.DictFind(Id("data"));
    const resLock keys = table.mRes.DictFind(Id("keys"));
    const resLock offsets = table.mRes.DictFind(Id("offsets"));
    const u32 size = data.IsValid() && data.cell->IsBinArray() && data.cell->GetWidth() == 1 ? data.GetSize() : 0;
    const char* text = size ? reinterpret_cast<const char*>(data.GetBinPtr()) : nullptr;
    // Every text must end inside the block: a block whose last byte is a NUL bounds all of them.
    const bool usable = text && text[size - 1] == 0 && keys.GetType() == res::TYPE_ARRAY &&
                        offsets.GetType() == res::TYPE_ARRAY && keys.GetSize() == offsets.GetSize();
    table.mText = usable ? text : nullptr;
    const u32 index = tables.size();
    if (!tables.push_back(table)) break;
    if (!usable) continue;
    for (u32 i = 0; i < keys.GetSize(); ++i) {
      const resLock offset = offsets.Item(i);
      const u32 type = offset.GetType();
      if (type != res::TYPE_UINT && type != res::TYPE_INT) continue;
      const s32 at = offset.AsInt(-1);
      const qot::HashStringNS key = keys.Item(i).AsId(qot::HashStringNS());
      if (at < 0 || u32(at) >= size || key.IsEmpty()) continue;
      TKey entry;
      entry.mKey = key;
      entry.mOffset = u32(at);
      entry.mTable = index;
      entry.mOrder = order++;
      if (!keysOut.push_back(entry)) break;
    }
  }
  // One sort for all files; of equal keys the one added last (the later file) stays.
  if (keysOut.size() > 1) {
    dtl::heap_sort(keysOut.begin(), keysOut.end(), [](const TKey& a, const TKey& b) {
      return a.mKey.c_str() != b.mKey.c_str() ? a.mKey.c_str() < b.mKey.c_str() : a.mOrder < b.mOrder;
    });
    u32 kept = 0;
    for (u32 i = 0; i < keysOut.size(); ++i) {
      if (i + 1 < keysOut.size() && keysOut[i + 1].mKey == keysOut[i].mKey) continue;
      keysOut[kept++] = keysOut[i];
    }
    keysOut.resize(kept);
  }
}

const char* CTranslate::Lookup(const dtl::vector<TKey>& keys, const dtl::vector<TTable>& tables,
                               const qot::HashStringNS& key) {
  // Keys are ordered by the identity of their interned text.
  u32 low = 0, high = keys.size();
  const char* wanted = key.c_str();
  while (low < high) {
    const u32 mid = low + (high - low) / 2;
    const char* at = keys[mid].mKey.c_str();
    if (at == wanted) {
      const TTable& table = tables[keys[mid].mTable];
      return table.mText ? table.mText + keys[mid].mOffset : nullptr;
    }
    if (at < wanted) low = mid + 1;
    else high = mid;
  }
  return nullptr;
}

void CTranslate::SetLanguage(s32 language, bool force) {
  if (language < 0 || u32(language) >= mLanguages.size()) return;
  if (language == mCurrent && !force) return;
  mKeys.clear();
  mTables.clear();
  mFallbackKeys.clear();
  mFallbackTables.clear();
  mMissing.clear();
  mCurrent = language;
  mValue = float(language);
  LoadTables(mLanguages[u32(language)], mKeys, mTables);
  // The first language's texts stand in on screen for those another language lacks.
  if (language != 0) LoadTables(mLanguages[0], mFallbackKeys, mFallbackTables);
  // Views redraw when the stamp moves: a second change within the same millisecond must move it too.
  const u32 now = u32(sal::GetTimeMs());
  mLoadTime = now > mLoadTime ? now : mLoadTime + 1;
  if (mLoadTime == 0) mLoadTime = 1;
}

const char* CTranslate::Find(const qot::HashStringNS& key) const {
  if (const char* text = Lookup(mKeys, mTables, key)) return text;
  // Keys can come from data (a nested query's text): the record of missing ones is bounded.
  if (!key.IsEmpty() && mMissing.size() < kMaxMissingKeys) {
    bool known = false;
    for (u32 i = 0; i < mMissing.size() && !known; ++i) known = mMissing[i] == key;
    // Once per key and language: whoever writes the texts learns of a text the language lacks from
    // the log; a layout shows the first language's text in its place, or nothing (ShownText).
    if (!known && mMissing.push_back(key)) {
      char line[320];
      sal::SPrintf(line, s32(sizeof line), "translate: no text for \"%.256s\" in language %d", key.c_str(), int(mCurrent));
      sal::PrintLine(line);
    }
  }
  return nullptr;
}

const char* CTranslate::Translate(const char* key) const {
  if (!key || !key[0]) return "";
  const qot::HashStringNS id(key);
  const char* text = Find(id);
  return text ? text : key;
}

const char* CTranslate::Translate(const qot::HashStringNS& key) const {
  const char* text = Find(key);
  return text ? text : key.c_str();
}

const char* CTranslate::ShownText(const qot::HashStringNS& key) const {
  if (key.IsEmpty()) return "";
  if (const char* text = Find(key)) return text;
  // Never the key itself on screen: it is a name for whoever writes the texts, not a text.
  const char* fallback = Lookup(mFallbackKeys, mFallbackTables, key);
  return fallback ? fallback : "";
}

void CTranslate::BindQuery(CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  query->mKind = kKey;
  query->mKey = qot::HashStringNS();
  const resLock element = description.Item(1u);
  const u32 type = element.GetType();
  if (type == res::TYPE_ARRAY) {
    CGameDataQuery* nested = cfg::CreateObject<CGameDataQuery>(0);
    if (!nested) return;
    if (mManager) mManager->BindParameter(nested, element);
    query->mKind = kNested;
    query->mData = reinterpret_cast<uintptr_t>(nested);
    return;
  }
  if (type != res::TYPE_ID && type != res::TYPE_STRING) return;
  const qot::HashStringNS name = element.AsId(qot::HashStringNS());
  if (type == res::TYPE_ID && name == Id("language")) {
    query->mKind = kLanguage;
  } else if (type == res::TYPE_ID && name == Id("languagecount")) {
    query->mKind = kLanguageCount;
  } else if (type == res::TYPE_ID && name == Id("oneof")) {
    TOneOf* oneOf = cfg::CreateObject<TOneOf>(0);
    if (!oneOf) return;
    const resLock keys = description.Item(2u);
    for (u32 i = 0; keys.GetType() == res::TYPE_ARRAY && i < keys.GetSize(); ++i) {
      const u32 t = keys.Item(i).GetType();
      if (t != res::TYPE_ID && t != res::TYPE_STRING) break;
      if (!oneOf->mKeys.push_back(keys.Item(i).AsId(qot::HashStringNS()))) break;
    }
    if (mManager) mManager->BindParameter(&oneOf->mSelector, description.Item(3u));
    query->mKind = kOneOf;
    query->mData = reinterpret_cast<uintptr_t>(oneOf);
  } else if (type == res::TYPE_ID && name == Id("filter")) {
    const resLock mode = description.Item(2u);
    const bool font = mode.GetType() == res::TYPE_ID && mode.AsId(qot::HashStringNS()) == Id("font");
    const bool ascii = mode.GetType() == res::TYPE_ID && mode.AsId(qot::HashStringNS()) == Id("ascii");
    // Any other mode is a key-0 query with the empty key: it answers "".
    if (!font && !ascii) return;
    TFilter* filter = cfg::CreateObject<TFilter>(0);
    if (!filter) return;
    filter->mMode = font ? TFilter::kFont : TFilter::kAscii;
    if (font) filter->mFont = description.Item(3u).AsInt(0);
    query->mKind = kFilter;
    query->mData = reinterpret_cast<uintptr_t>(filter);
  } else {
    query->mKey = name;
    Find(name);  // a missing key is recorded when the layout loads
  }
}

void CTranslate::UnbindQuery(CGameDataQuery* query) {
  if (!query) return;
  if (query->mKind == kNested) cfg::DestroyObject(0, reinterpret_cast<CGameDataQuery*>(query->mData));
  if (query->mKind == kOneOf) cfg::DestroyObject(0, reinterpret_cast<TOneOf*>(query->mData));
  if (query->mKind == kFilter) cfg::DestroyObject(0, reinterpret_cast<TFilter*>(query->mData));
  query->mData = 0;
  query->mKind = kKey;
}

float CTranslate::GetFloat(const CGameDataQuery& query) {
  if (query.mKind == kLanguageCount) return float(mLanguages.size());
  if (query.mKind == kLanguage) return mValue;
  return 0.0f;
}

const char* CTranslate::GetString(const CGameDataQuery& query) {
  qot::HashStringNS key;
  switch (query.mKind) {
    case kKey: key = query.mKey; break;
    case kNested: {
      const CGameDataQuery* nested = reinterpret_cast<const CGameDataQuery*>(query.mData);
      const char* text = nested ? nested->GetString() : "";
      if (!text || !text[0]) return "";
      key = qot::HashStringNS(text);
      break;
    }
    case kOneOf: {
      const TOneOf* oneOf = reinterpret_cast<const TOneOf*>(query.mData);
      // An empty list selects nothing (a modulo by zero otherwise).
      if (!oneOf || oneOf->mKeys.empty()) return "";
      key = oneOf->mKeys[Wrap(oneOf->mSelector.GetFloat(), oneOf->mKeys.size())];
      break;
    }
    case kFilter: {
      // Shown as it is, never translated.
      TFilter* filter = reinterpret_cast<TFilter*>(query.mData);
      if (!filter) return "";
      if (!filter->mBuilt) filter->Build();
      return filter->mText.c_str();
    }
    default: return "";
  }
  return ShownText(key);
}

void CTranslate::SelectByValue(float value) {
  mValue = value;
  if (mLanguages.empty() || !std::isfinite(value)) return;
  const s32 language = s32(Wrap(value, mLanguages.size()));
  if (language != mCurrent) SetLanguage(language, false);
}

void CTranslate::SetFloat(const CGameDataQuery& query, float value) {
  (void)query;
  SelectByValue(value);
}

bool CTranslate::Load(const resLock& dictionary) {
  const resLock language = dictionary.DictFind(Id("language"));
  const u32 type = language.GetType();
  if (type == res::TYPE_INT || type == res::TYPE_UINT) SetLanguage(language.AsInt(-1), false);
  mValue = float(mCurrent);
  return true;
}

void CTranslate::Save(res::CEditResRef& dictionary) { dictionary.AddPair(Id("language"), s32(mCurrent)); }

u32 CTranslate::GetChangeTime(const CGameDataQuery* query) {
  u32 time = mLoadTime;
  if (query && query->mKind == kNested && query->mData) {
    const u32 t = reinterpret_cast<const CGameDataQuery*>(query->mData)->GetChangeTime();
    if (t > time) time = t;
  }
  if (query && query->mKind == kOneOf && query->mData) {
    const u32 t = reinterpret_cast<const TOneOf*>(query->mData)->mSelector.GetChangeTime();
    if (t > time) time = t;
  }
  return time;
}

}  // namespace qoz::gui
