#include "Data/DataReaders.h"

#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropType.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/CResManager.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/resRef.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kIdTrue("true");
const qot::HashStringConst kIdFalse("false");

// Data readers may meet `const char*` entries in tables built before any of them was added.
struct TRegisterTextPointerType {
  TRegisterTextPointerType() { BuildPropTypes<const char*>(); }
} gRegisterTextPointerType;

IGameDataFileLoader* gGameDataFileLoader = nullptr;

bool IsTrueId(const resLock& lock) { return lock.GetId() == kIdTrue.Get(); }

}  // namespace

s32 ClampFloatToInt(float value) {
  if (value != value) return 0;
  if (value >= 2147483648.0f) return 0x7FFFFFFF;
  if (value <= -2147483648.0f) return s32(0x80000000u);
  return s32(value);
}

u32 ClampFloatToUInt(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return 0xFFFFFFFFu;
  return u32(value);
}

const char* ResReadString(const resLock& lock, const char* def) {
  const u32 type = lock.GetType();
  if (type == res::TYPE_ID || type == res::TYPE_STRING) return lock.AsString(def);
  return def;
}

THashName ResReadHashString(const resLock& lock, const THashName& def) {
  if (lock.IsEmpty()) return def;
  return lock.AsId(THashName());
}

float ResReadFloat(const resLock& lock, float def) {
  switch (lock.GetType()) {
    case res::TYPE_UINT:
    case res::TYPE_INT:
    case res::TYPE_FLOAT:
      return lock.AsFloat(def);
    case res::TYPE_ID:
      return IsTrueId(lock) ? 1.0f : 0.0f;
    default:
      return def;
  }
}

u32 ResReadUInt(const resLock& lock, u32 def) {
  switch (lock.GetType()) {
    case res::TYPE_UINT:
    case res::TYPE_INT:
    case res::TYPE_FLOAT:
      return lock.AsUInt(def);
    case res::TYPE_ID:
      return IsTrueId(lock) ? 1u : 0u;
    default:
      return def;
  }
}

s32 ResReadInt(const resLock& lock, s32 def) {
  switch (lock.GetType()) {
    case res::TYPE_UINT:
    case res::TYPE_INT:
    case res::TYPE_FLOAT:
      return lock.AsInt(def);
    case res::TYPE_ID:
      return IsTrueId(lock) ? 1 : 0;
    default:
      return def;
  }
}

bool ResReadBool(const resLock& lock, bool def) {
  if (lock.IsEmpty()) return def;
  if (lock.GetType() == res::TYPE_ID) return IsTrueId(lock);
  return lock.AsUInt(0) != 0;
}

resFileId ResReadFileId(const resLock& lock, const resFileId& def) {
  if (lock.IsEmpty()) return resFileId(def);
  if (lock.GetType() == res::TYPE_STRING) {
    const char* text = lock.AsString(nullptr);
    return text ? resFileId(text) : resFileId();
  }
  return lock.AsFileId(resFileId());
}

GVec2<float> ResReadVec2(const resLock& lock, const GVec2<float>& def) { return lock.AsVec2(def); }
GVec3<float> ResReadVec3(const resLock& lock, const GVec3<float>& def) { return lock.AsVec3(def); }
GVec4<float> ResReadVec4(const resLock& lock, const GVec4<float>& def) { return lock.AsVec4(def); }

GVec4<float> ResReadColor(const resLock& lock, const GVec4<float>& def) {
  GVec4<float> c = lock.AsVec4(GVec4<float>(def.x * 255.0f, def.y * 255.0f, def.z * 255.0f, def.w * 255.0f));
  return GVec4<float>(c.x / 255.0f, c.y / 255.0f, c.z / 255.0f, c.w / 255.0f);
}

int ResReadRange(TFloatRange* out, const resLock& lock, float defFirst, float defSecond) {
  if (!out) return 1;
  if (lock.IsEmpty()) {
    out->first = defFirst;
    out->second = defSecond;
  } else if (lock.IsValid() && lock.cell->IsCellArray()) {
    out->first = ResReadFloat(lock.Item(0u), defFirst);
    out->second = ResReadFloat(lock.Item(1u), defSecond);
  } else {
    out->first = ResReadFloat(lock, defFirst);
    out->second = defSecond;
  }
  return 1;
}

bool ResWriteUIntPair(const TUIntPair& pair, const THashName& key, res::CEditResRef& dictionary) {
  res::EditRes* tree = dictionary.GetRes();
  if (!tree) return false;
  res::CEditResRef array = tree->NewCell(res::TYPE_ARRAY);
  if (array.IsEmpty()) return false;
  if (!array.Add(pair.second).ok || !array.Add(pair.first).ok) return false;
  return dictionary.AddPairCell(key, array).ok;
}

int ResReadUIntPair(const resLock& lock, TUIntPair* out) {
  if (!out || lock.IsEmpty() || !lock.cell->IsCellArray() || lock.GetSize() != 2) return 0;
  out->second = lock.Item(0u).AsUInt(0);
  out->first = lock.Item(1u).AsUInt(0);
  return 1;
}

bool OpenResLock(resLock& out, const resFileId& file) {
  out = resLock();
  if (CGameApp* app = CGameApp::GetInstance()) {
    if (CEngine* engine = app->GetEngine()) {
      out = engine->LockResource(file);
      return out.IsValid();
    }
  }
  // Tools and tests without an application read through the resource manager, as the engine does.
  res::CResManager* manager = qot::GetResManager();
  if (!manager) return false;
  const resRef ref = manager->Load(file);
  out = resLock(ref);
  return out.IsValid();
}

CGameStates* GetGameStatesService() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CGameStates>() : nullptr;
}

void SetGameDataFileLoader(IGameDataFileLoader* loader) { gGameDataFileLoader = loader; }
IGameDataFileLoader* GetGameDataFileLoader() { return gGameDataFileLoader; }

bool LoadDataWithBackup(const resFileId& file, u32 flags, res::CRes* out) {
  IGameDataFileLoader* loader = gGameDataFileLoader;
  if (!loader || !out) return false;
  if (loader->LoadFile(file, flags, *out)) return true;
  out->Clear();
  qot::io::CFileId backup = file.GetFileId();
  backup.SetExtension(qot::io::CFileId::TString("bak"));
  return loader->LoadFile(resFileId(backup), flags, *out);
}

// ---- property tables ----

namespace {

// The value of the first entry of the name, with its type; null when there is none.
const void* FindProp(const THashName& key, const CPropTable& table, const CPropType*& type) {
  const int pos = table.FindByName(key);
  if (pos < 0) return nullptr;
  type = table.GetType(u32(pos));
  return table.GetValuePtr(u32(pos));
}

template <class T>
bool IsProp(const CPropType* type) {
  return CPropTypeBuilder<T>::Is(type);
}

}  // namespace

bool GetPropBool(const THashName& key, const CPropTable& table, bool def) {
  const CPropType* type = nullptr;
  const void* value = FindProp(key, table, type);
  if (!value) return def;
  if (IsProp<qot::HashStringNS>(type)) {
    const auto& text = *static_cast<const qot::HashStringNS*>(value);
    if (text == kIdTrue.Get()) return true;
    if (text == kIdFalse.Get()) return false;
    return def;
  }
  if (IsProp<unsigned int>(type)) return *static_cast<const unsigned int*>(value) != 0;
  return def;
}

float GetPropFloat(const THashName& key, const CPropTable& table, float def) {
  const CPropType* type = nullptr;
  const void* value = FindProp(key, table, type);
  if (!value) return def;
  if (IsProp<unsigned int>(type)) return float(*static_cast<const unsigned int*>(value));
  if (IsProp<int>(type)) return float(*static_cast<const int*>(value));
  if (IsProp<float>(type)) return *static_cast<const float*>(value);
  return def;
}

u32 GetPropUInt(const THashName& key, const CPropTable& table, u32 def) {
  const CPropType* type = nullptr;
  const void* value = FindProp(key, table, type);
  if (!value) return def;
  if (IsProp<unsigned int>(type)) return *static_cast<const unsigned int*>(value);
  if (IsProp<int>(type)) return u32(*static_cast<const int*>(value));
  return def;
}

const char* GetPropString(const THashName& key, const CPropTable& table, const char* def) {
  const CPropType* type = nullptr;
  const void* value = FindProp(key, table, type);
  if (!value) return def;
  if (IsProp<const char*>(type)) return *static_cast<const char* const*>(value);
  if (IsProp<qot::HashStringNS>(type)) return static_cast<const qot::HashStringNS*>(value)->c_str();
  if (IsProp<qot::HashStringCS>(type)) return static_cast<const qot::HashStringCS*>(value)->c_str();
  return def;
}

THashName GetPropHashString(const THashName& key, const CPropTable& table, const THashName& def) {
  const CPropType* type = nullptr;
  const void* value = FindProp(key, table, type);
  if (!value) return def;
  if (IsProp<qot::HashStringNS>(type)) return *static_cast<const qot::HashStringNS*>(value);
  if (IsProp<qot::HashStringCS>(type)) return THashName(static_cast<const qot::HashStringCS*>(value)->c_str());
  if (IsProp<const char*>(type)) {
    const char* text = *static_cast<const char* const*>(value);
    return THashName(text ? text : "");
  }
  return def;
}

resFileId GetPropFileId(const THashName& key, const CPropTable& table, const resFileId& def) {
  const CPropType* type = nullptr;
  const void* value = FindProp(key, table, type);
  if (!value) return resFileId(def);
  if (IsProp<resFileId>(type)) return resFileId(*static_cast<const resFileId*>(value));
  if (IsProp<qot::HashStringNS>(type)) return resFileId(static_cast<const qot::HashStringNS*>(value)->c_str());
  if (IsProp<qot::HashStringCS>(type)) return resFileId(static_cast<const qot::HashStringCS*>(value)->c_str());
  if (IsProp<const char*>(type)) {
    const char* text = *static_cast<const char* const*>(value);
    return resFileId(text ? text : "");
  }
  return resFileId(def);
}

// ---- texts and time ----

void FormatDate(const char* pattern, int year, int month, int day, char* out, u32 capacity) {
  if (!out || capacity == 0) return;
  out[0] = '\0';
  if (!pattern) return;
  const s32 cap = capacity > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(capacity);
  for (const char* p = pattern; *p; ++p) {
    char piece[64];
    switch (*p) {
      case 'Y': sal::SPrintf(piece, sizeof(piece), "%d", year); break;
      case 'M': sal::SPrintf(piece, sizeof(piece), "%02d", month); break;
      case 'D': sal::SPrintf(piece, sizeof(piece), "%02d", day); break;
      default: sal::SPrintf(piece, sizeof(piece), "%c", *p); break;
    }
    // A date cut inside a field would read as another date.
    if (!sal::StrCat(out, cap, piece)) return;
  }
}

namespace {

// At most two digits; false past them.
bool SkipSmallNumber(const char*& p) {
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    if (++digits > 2) return false;
    ++p;
  }
  return true;
}

// Whether the format takes four unsigned numbers safely: "%%" and at most four conversions among
// d, i, u, o, x and X, with flags, a width and a precision but no '*' and no length modifier.
bool IsSafeDurationFormat(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
    if (!SkipSmallNumber(p)) return false;
    if (*p == '.') {
      ++p;
      if (!SkipSmallNumber(p)) return false;
    }
    switch (*p) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        break;
      default:
        return false;
    }
    if (++conversions > 4) return false;
  }
  return true;
}

}  // namespace

void FormatDuration(const char* format, u32 seconds, char* out, u32 size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!format || !IsSafeDurationFormat(format)) return;
  const s32 cap = size > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(size);
  const unsigned days = seconds / 86400u;
  const unsigned hours = (seconds / 3600u) % 24u;
  const unsigned minutes = (seconds / 60u) % 60u;
  const unsigned secs = seconds % 60u;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  sal::SPrintf(out, cap, format, days, hours, minutes, secs);
#pragma GCC diagnostic pop
}

s64 GetUnixTimeNow() {
  sal::TDateTime epoch;
  epoch.Set(1970, 1, 1, 0, 0, 0);
  return s64(sal::GetUtcDateTime().ToSeconds()) - s64(epoch.ToSeconds());
}

}  // namespace qoz::game
