#include "gui/CDataQueries.h"

#include <cmath>
#include <cstdio>

#include "qot/mem/CreateObjects.h"
#include "res/resFileId.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::gui {
namespace {

const char kScanLetters[] = "disfgecnopuxXaAEFG";
const char kFloatLetters[] = "fFeEgGaA";

bool IsIn(char c, const char* set) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

u32 Now() { return u32(sal::GetTimeMs()); }

// An element that names a provider: an array whose element 0 is an id (or a name text).
bool IsParameter(const resLock& cell) {
  if (cell.GetType() != res::TYPE_ARRAY || cell.GetSize() == 0) return false;
  const u32 type = cell.Item(0u).GetType();
  return type == res::TYPE_ID || type == res::TYPE_STRING;
}

const char* LiteralText(const resLock& cell) {
  switch (cell.GetType()) {
    case res::TYPE_STRING: return cell.AsString("");
    case res::TYPE_ID: return cell.AsId(qot::HashStringNS()).c_str();
    default: return "";
  }
}

bool IsNumber(u32 type) { return type == res::TYPE_UINT || type == res::TYPE_INT || type == res::TYPE_FLOAT; }

const GColor<float> kWhite(1.0f, 1.0f, 1.0f, 1.0f);

}  // namespace

// ---- the formatter ----

u32 ScanConversion(const char* text, TConversion& out) {
  out = TConversion();
  if (!text || text[0] != '%') return 0;
  u32 i = 1;
  s32* number = &out.mWidth;
  u32 digits = 0;
  bool flags = true;
  for (;; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (c == '0' && flags) {
        out.mZero = true;
        continue;
      }
      flags = false;
      if (++digits > 2) out.mTooLong = true;
      else *number = (*number < 0 ? 0 : *number) * 10 + (c - '0');
      continue;
    }
    if (c == '.') {
      flags = false;
      number = &out.mPrecision;
      out.mPrecision = 0;
      digits = 0;
      continue;
    }
    if (c == '-' || c == '+' || c == ' ' || c == '#') {
      // Flags after the width are part of what the scan takes; only those in front count.
      if (flags) (c == '-' ? out.mMinus : c == '+' ? out.mPlus : c == ' ' ? out.mSpace : out.mHash) = true;
      else out.mTooLong = true;
      continue;
    }
    if (c == '*') {
      out.mStar = true;
      continue;
    }
    break;
  }
  if (!text[i] || !IsIn(text[i], kScanLetters)) return 0;
  out.mLetter = text[i];
  out.mLength = i + 1;
  return out.mLength;
}

bool IsNumericConversion(const TConversion& conversion) {
  if (conversion.mStar || conversion.mTooLong || !conversion.mLetter) return false;
  return conversion.mLetter == 'd' || conversion.mLetter == 'i' || conversion.mLetter == 'u' || IsIn(conversion.mLetter, kFloatLetters);
}

void FormatValue(const TConversion& conversion, double value, char (&out)[32]) {
  out[0] = 0;
  if (!IsNumericConversion(conversion)) return;
  // The conversion the C library sees is rebuilt here from checked parts, for an argument of its type.
  char format[24];
  u32 n = 0;
  format[n++] = '%';
  if (conversion.mMinus) format[n++] = '-';
  if (conversion.mPlus) format[n++] = '+';
  if (conversion.mSpace) format[n++] = ' ';
  if (conversion.mHash) format[n++] = '#';
  if (conversion.mZero) format[n++] = '0';
  if (conversion.mWidth >= 0) n += u32(std::snprintf(format + n, sizeof format - n, "%d", conversion.mWidth));
  if (conversion.mPrecision >= 0) n += u32(std::snprintf(format + n, sizeof format - n, ".%d", conversion.mPrecision));
  if (IsIn(conversion.mLetter, kFloatLetters)) {
    format[n++] = conversion.mLetter;
    format[n] = 0;
    std::snprintf(out, sizeof out, format, value);
    return;
  }
  if (!std::isfinite(value)) return;
  // Truncated toward zero, held in the range of a 64-bit integer.
  const double t = std::trunc(value);
  const s64 whole = t >= 9.2e18 ? s64(9200000000000000000ll) : t <= -9.2e18 ? -s64(9200000000000000000ll) : s64(t);
  format[n++] = 'l';
  format[n++] = 'l';
  format[n++] = conversion.mLetter;
  format[n] = 0;
  if (conversion.mLetter == 'u')
    std::snprintf(out, sizeof out, format, static_cast<unsigned long long>(whole));
  else
    std::snprintf(out, sizeof out, format, static_cast<long long>(whole));
}

GColor<float> ReadLiteralColor(const resLock& cell) {
  if (cell.GetType() != res::TYPE_ARRAY) return kWhite;
  const u32 n = cell.GetSize();
  if (n != 3 && n != 4) return kWhite;
  float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (u32 i = 0; i < n; ++i) {
    const resLock item = cell.Item(i);
    if (!IsNumber(item.GetType())) return kWhite;
    const float v = item.AsFloat(0.0f);
    if (!std::isfinite(v) || v < 0.0f || v > 255.0f) return kWhite;
    c[i] = v / 255.0f;
  }
  return GColor<float>(c[0], c[1], c[2], c[3]);
}

// ---- "format" ----

struct CFormat::TQuery {
  ~TQuery() {
    for (u32 i = 0; i < mParameters.size(); ++i) cfg::DestroyObject(0, mParameters[i]);
  }
  dtl::string mFormat;
  u32 mFormatTime = 0;
  CGameDataQuery mFormatQuery;
  dtl::vector<TParameter*> mParameters;
  dtl::string mOutput;
};

namespace {

// Takes the format's text again when its query moved; then each parameter's text; then the output.
void Refresh(CFormat::TQuery& q, bool force) {
  bool changed = force;
  if (q.mFormatQuery.IsBound()) {
    const u32 time = q.mFormatQuery.GetChangeTime();
    if (time > q.mFormatTime || force) {
      q.mFormatTime = time;
      q.mFormat = q.mFormatQuery.GetString();
      changed = true;
    }
  }
  for (u32 i = 0; i < q.mParameters.size(); ++i) {
    TParameter& p = *q.mParameters[i];
    const u32 time = p.mQuery.GetChangeTime();
    if (!force && s32(time) <= p.mChangeTime) continue;
    p.mChangeTime = s32(time);
    if (p.mType == kTypeString) {
      p.mText = p.mQuery.GetString();
    } else {
      TConversion conversion;
      ScanConversion(p.mConversion.c_str(), conversion);
      char text[32];
      FormatValue(conversion, double(p.mQuery.GetFloat()), text);
      p.mText = text;
    }
    changed = true;
  }
  if (!changed) return;
  q.mOutput.clear();
  const char* f = q.mFormat.c_str();
  u32 next = 0;
  for (u32 i = 0; f[i];) {
    if (f[i] == '%' && f[i + 1] == '%') {
      q.mOutput += '%';
      i += 2;
      continue;
    }
    TConversion conversion;
    if (f[i] == '%' && ScanConversion(f + i, conversion)) {
      // A format that gained conversions since it was bound shows nothing for the extra ones.
      if (next < q.mParameters.size()) q.mOutput += q.mParameters[next]->mText.c_str();
      ++next;
      i += conversion.mLength;
      continue;
    }
    q.mOutput += f[i++];
  }
}

}  // namespace

qot::HashStringNS CFormat::GetName() { return qot::HashStringNS("format"); }

void CFormat::BindQuery(CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  TQuery* q = cfg::CreateObject<TQuery>(0);
  if (!q) return;
  query->mData = reinterpret_cast<uintptr_t>(q);
  const resLock format = description.Item(1u);
  if (IsParameter(format)) {
    if (mManager) mManager->BindParameter(&q->mFormatQuery, format);
  } else if (format.GetType() == res::TYPE_STRING || format.GetType() == res::TYPE_ID) {
    q->mFormat = LiteralText(format);
  }
  Refresh(*q, false);
  const char* f = q->mFormat.c_str();
  u32 element = 2;
  for (u32 i = 0; f[i];) {
    if (f[i] == '%' && f[i + 1] == '%') {
      i += 2;
      continue;
    }
    TConversion conversion;
    if (f[i] != '%' || !ScanConversion(f + i, conversion)) {
      ++i;
      continue;
    }
    const EType type = conversion.mLetter == 's' ? kTypeString
                       : conversion.mLetter == 'd' || conversion.mLetter == 'i' ? kTypeInteger
                                                                    : kTypeFloat;
    TParameter* p = cfg::CreateObject<TParameter>(0, cfg::TMemoryMonitorInfo(), mManager,
                                                  description.Item(element++), type);
    if (!p || !q->mParameters.push_back(p)) {
      cfg::DestroyObject(0, p);
      break;
    }
    const bool bare = conversion.mLength == 2 && (conversion.mLetter == 'f' || conversion.mLetter == 'g');
    p->mConversion = bare ? dtl::string("%.2f") : dtl::string(f + i, conversion.mLength);
    p->mConversionLength = s32(p->mConversion.size()) - 1;
    i += conversion.mLength;
  }
  Refresh(*q, true);
}

void CFormat::UnbindQuery(CGameDataQuery* query) {
  if (!query) return;
  cfg::DestroyObject(0, reinterpret_cast<TQuery*>(query->mData));
  query->mData = 0;
}

const char* CFormat::GetString(const CGameDataQuery& query) {
  const TQuery* q = reinterpret_cast<const TQuery*>(query.mData);
  return q ? q->mOutput.c_str() : "";
}

u32 CFormat::GetChangeTime(const CGameDataQuery* query) {
  TQuery* q = query ? reinterpret_cast<TQuery*>(query->mData) : nullptr;
  if (!q) return 0;
  Refresh(*q, false);
  u32 latest = q->mFormatTime;
  for (u32 i = 0; i < q->mParameters.size(); ++i)
    if (u32(q->mParameters[i]->mChangeTime) > latest) latest = u32(q->mParameters[i]->mChangeTime);
  return latest;
}

// ---- "if_else" ----

struct CIfElse::TQuery {
  CGameDataQuery mCondition, mThen, mElse;
  resLock mDescription;
  u32 mCreated = 0;
};

namespace {
struct TBranch {
  const CGameDataQuery* mQuery;  // bound: it answers
  resLock mLiteral;              // else this literal does
};
TBranch Select(const CIfElse::TQuery& q) {
  const bool condition =
      q.mCondition.IsBound() ? q.mCondition.GetBool() : q.mDescription.Item(1u).AsBool(false);
  const CGameDataQuery& bound = condition ? q.mThen : q.mElse;
  return {bound.IsBound() ? &bound : nullptr, q.mDescription.Item(condition ? 2u : 3u)};
}
}  // namespace

qot::HashStringNS CIfElse::GetName() { return qot::HashStringNS("if_else"); }

void CIfElse::BindQuery(CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  TQuery* q = cfg::CreateObject<TQuery>(0);
  if (!q) return;
  query->mData = reinterpret_cast<uintptr_t>(q);
  q->mDescription = description;
  q->mCreated = Now();
  CGameDataQuery* slots[3] = {&q->mCondition, &q->mThen, &q->mElse};
  for (u32 i = 0; i < 3; ++i) {
    const resLock element = description.Item(i + 1);
    if (mManager && IsParameter(element)) mManager->BindParameter(slots[i], element);
  }
}

void CIfElse::UnbindQuery(CGameDataQuery* query) {
  if (!query) return;
  cfg::DestroyObject(0, reinterpret_cast<TQuery*>(query->mData));
  query->mData = 0;
}

bool CIfElse::GetBool(const CGameDataQuery& query) {
  const TQuery* q = reinterpret_cast<const TQuery*>(query.mData);
  if (!q) return false;
  const TBranch b = Select(*q);
  return b.mQuery ? b.mQuery->GetBool() : b.mLiteral.AsBool(false);
}

float CIfElse::GetFloat(const CGameDataQuery& query) {
  const TQuery* q = reinterpret_cast<const TQuery*>(query.mData);
  if (!q) return 0.0f;
  const TBranch b = Select(*q);
  if (b.mQuery) return b.mQuery->GetFloat();
  const float v = b.mLiteral.AsFloat(0.0f);
  return std::isfinite(v) ? v : 0.0f;
}

const char* CIfElse::GetString(const CGameDataQuery& query) {
  const TQuery* q = reinterpret_cast<const TQuery*>(query.mData);
  if (!q) return "";
  const TBranch b = Select(*q);
  return b.mQuery ? b.mQuery->GetString() : LiteralText(b.mLiteral);
}

GColor<float> CIfElse::GetColor(const CGameDataQuery& query) {
  const TQuery* q = reinterpret_cast<const TQuery*>(query.mData);
  if (!q) return kWhite;
  const TBranch b = Select(*q);
  return b.mQuery ? b.mQuery->GetColor() : ReadLiteralColor(b.mLiteral);
}

u32 CIfElse::GetChangeTime(const CGameDataQuery* query) {
  const TQuery* q = query ? reinterpret_cast<const TQuery*>(query->mData) : nullptr;
  if (!q) return 0;
  const u32 base = q->mCondition.IsBound() ? q->mCondition.GetChangeTime() : q->mCreated;
  const TBranch b = Select(*q);
  const u32 value = b.mQuery ? b.mQuery->GetChangeTime() : 0;
  return base > value ? base : value;
}

// ---- "switch" ----

struct CSwitch::TInstance {
  enum EKind : u32 { kFloat, kId, kString, kFileId, kParameter, kColor };
  struct TCase {
    ~TCase() { cfg::DestroyObject(0, mParameter); }
    u32 mKind = kFloat;
    float mFloat = 0.0f;
    qot::HashStringNS mId;
    dtl::string mText;  // string cases keep their own copy
    resFileId mFile;
    dtl::string mPath;
    CGameDataQuery* mParameter = nullptr;
    GColor<float> mColor{1.0f, 1.0f, 1.0f, 1.0f};
  };
  ~TInstance() {
    for (u32 i = 0; i < mCases.size(); ++i) cfg::DestroyObject(0, mCases[i]);
  }
  CGameDataQuery mStatement;
  dtl::vector<TCase*> mCases;
  bool mBoolean = false;
};

namespace {
using TCase = CSwitch::TInstance::TCase;
using TInstance = CSwitch::TInstance;

// The selected case; null when the statement selects none (an index past the list, a negative or
// non-finite number).
TCase* Selected(const CGameDataQuery& query) {
  TInstance* s = reinterpret_cast<TInstance*>(query.mData);
  if (!s) return nullptr;
  u32 index;
  if (s->mBoolean) {
    index = s->mStatement.GetBool() ? 1 : 0;
  } else {
    const float v = s->mStatement.GetFloat();
    if (!(v >= 0.0f) || v >= 4294967296.0f) return nullptr;
    index = u32(v);
  }
  return index < s->mCases.size() ? s->mCases[index] : nullptr;
}

bool IsTrue(const qot::HashStringNS& id) { return id == qot::HashStringNS("true"); }
}  // namespace

qot::HashStringNS CSwitch::GetName() { return qot::HashStringNS("switch"); }

void CSwitch::BindQuery(CGameDataQuery* query, const resLock& description) {
  if (!query || query->mData) return;
  TInstance* s = cfg::CreateObject<TInstance>(0);
  if (!s) return;
  query->mData = reinterpret_cast<uintptr_t>(s);
  const resLock dictionary = description.Item(1u);
  if (mManager) mManager->BindParameter(&s->mStatement, dictionary.DictFind(qot::HashStringNS("statement")));
  const resLock cases = dictionary.DictFind(qot::HashStringNS("cases"));
  const u32 count = cases.GetType() == res::TYPE_ARRAY ? cases.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) {
    const resLock item = cases.Item(i);
    const u32 type = item.GetType();
    if (type == res::TYPE_DICT || !(IsNumber(type) || type == res::TYPE_STRING || type == res::TYPE_ID ||
                                     type == res::TYPE_FILEID || type == res::TYPE_ARRAY))
      continue;
    TCase* c = cfg::CreateObject<TCase>(0);
    if (!c || !s->mCases.push_back(c)) {
      cfg::DestroyObject(0, c);
      break;
    }
    if (IsNumber(type)) {
      c->mKind = TInstance::kFloat;
      c->mFloat = item.AsFloat(0.0f);
      if (!std::isfinite(c->mFloat)) c->mFloat = 0.0f;
    } else if (type == res::TYPE_STRING) {
      c->mKind = TInstance::kString;
      c->mText = item.AsString("");
    } else if (type == res::TYPE_ID) {
      c->mKind = TInstance::kId;
      c->mId = item.AsId(qot::HashStringNS());
    } else if (type == res::TYPE_FILEID) {
      c->mKind = TInstance::kFileId;
      c->mFile = item.AsFileId(resFileId());
      c->mPath = c->mFile.GetFullPath();
    } else if (IsParameter(item)) {
      c->mKind = TInstance::kParameter;
      c->mParameter = cfg::CreateObject<CGameDataQuery>(0);
      if (c->mParameter && mManager) mManager->BindParameter(c->mParameter, item);
    } else {
      c->mKind = TInstance::kColor;
      c->mColor = ReadLiteralColor(item);
    }
  }
  s->mBoolean = s->mCases.size() == 2;
  const resLock boolean = dictionary.DictFind(qot::HashStringNS("boolean"));
  if (boolean.IsValid()) s->mBoolean = boolean.AsBool(s->mBoolean);
}

void CSwitch::UnbindQuery(CGameDataQuery* query) {
  // Each binding owns its instance: layouts that are loaded again and again leave nothing behind.
  if (!query) return;
  cfg::DestroyObject(0, reinterpret_cast<TInstance*>(query->mData));
  query->mData = 0;
}

bool CSwitch::GetBool(const CGameDataQuery& query) {
  const TCase* c = Selected(query);
  if (!c) return false;
  switch (c->mKind) {
    case TInstance::kFloat: return c->mFloat != 0.0f;
    case TInstance::kId: return IsTrue(c->mId);
    case TInstance::kString: return IsTrue(qot::HashStringNS(c->mText.c_str()));
    case TInstance::kParameter: return c->mParameter && c->mParameter->GetBool();
    default: return false;
  }
}

float CSwitch::GetFloat(const CGameDataQuery& query) {
  const TCase* c = Selected(query);
  if (!c) return 0.0f;
  if (c->mKind == TInstance::kFloat) return c->mFloat;
  if (c->mKind == TInstance::kParameter && c->mParameter) return c->mParameter->GetFloat();
  return 0.0f;
}

const char* CSwitch::GetString(const CGameDataQuery& query) {
  const TCase* c = Selected(query);
  if (!c) return "";
  switch (c->mKind) {
    case TInstance::kId: return c->mId.c_str();
    case TInstance::kString: return c->mText.c_str();
    case TInstance::kFileId: return c->mPath.c_str();
    case TInstance::kParameter: return c->mParameter ? c->mParameter->GetString() : "";
    default: return "";
  }
}

GColor<float> CSwitch::GetColor(const CGameDataQuery& query) {
  const TCase* c = Selected(query);
  if (!c) return kWhite;
  if (c->mKind == TInstance::kColor) return c->mColor;
  if (c->mKind == TInstance::kParameter && c->mParameter) return c->mParameter->GetColor();
  return kWhite;
}

void CSwitch::SetBool(const CGameDataQuery& query, bool value) {
  TCase* c = Selected(query);
  if (!c) return;
  switch (c->mKind) {
    case TInstance::kFloat: c->mFloat = value ? 1.0f : 0.0f; break;
    case TInstance::kId: c->mId = qot::HashStringNS(value ? "true" : "false"); break;
    case TInstance::kString: c->mText = value ? "true" : "false"; break;
    case TInstance::kParameter:
      if (!c->mParameter) return;
      c->mParameter->SetBool(value);
      break;
    default: return;
  }
  mChangeTime = Now();
}

void CSwitch::SetFloat(const CGameDataQuery& query, float value) {
  TCase* c = Selected(query);
  if (!c) return;
  if (c->mKind == TInstance::kFloat) c->mFloat = value;
  else if (c->mKind == TInstance::kParameter && c->mParameter) c->mParameter->SetFloat(value);
  else return;
  mChangeTime = Now();
}

void CSwitch::SetString(const CGameDataQuery& query, const char* value) {
  TCase* c = Selected(query);
  if (!c) return;
  const char* text = value ? value : "";
  switch (c->mKind) {
    case TInstance::kId: c->mId = text[0] ? qot::HashStringNS(text) : qot::HashStringNS(); break;
    case TInstance::kString: c->mText = text; break;
    case TInstance::kFileId:
      c->mFile = resFileId(text);
      c->mPath = c->mFile.GetFullPath();
      break;
    case TInstance::kParameter:
      if (!c->mParameter) return;
      c->mParameter->SetString(text);
      break;
    default: return;
  }
  mChangeTime = Now();
}

void CSwitch::SetColor(const CGameDataQuery& query, float r, float g, float b, float a) {
  TCase* c = Selected(query);
  if (!c) return;
  if (c->mKind == TInstance::kColor) c->mColor = GColor<float>(r, g, b, a);
  else if (c->mKind == TInstance::kParameter && c->mParameter) c->mParameter->SetColor(GColor<float>(r, g, b, a));
  else return;
  mChangeTime = Now();
}

u32 CSwitch::GetChangeTime(const CGameDataQuery* query) {
  const TInstance* s = query ? reinterpret_cast<const TInstance*>(query->mData) : nullptr;
  if (!s) return 0;
  const s32 statement = s32(s->mStatement.GetChangeTime());
  u32 latest = statement > 0 ? u32(statement) : 0;
  const TCase* c = Selected(*query);
  if (c && c->mKind == TInstance::kParameter && c->mParameter) {
    const u32 t = c->mParameter->GetChangeTime();
    if (t > latest) latest = t;
  }
  if (mChangeTime > latest) latest = mChangeTime;
  return latest;
}

// ---- registration ----

CDataQueries::CDataQueries(CGameDataManager* manager) : mManager(manager) {
  if (!mManager) return;
  mManager->RegisterProvider(&mFormat);
  mManager->RegisterProvider(&mIfElse);
  mManager->RegisterProvider(&mSwitch);
}

CDataQueries::~CDataQueries() {
  if (!mManager) return;
  mManager->UnregisterProvider(&mSwitch);
  mManager->UnregisterProvider(&mIfElse);
  mManager->UnregisterProvider(&mFormat);
}

}  // namespace qoz::gui
