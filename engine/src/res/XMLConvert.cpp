// XML to editable resources and back, through RapidXML. RapidXML reports syntax errors by throwing;
// ParseXML, the one function here that runs its parser, turns them into a result, and no exception
// leaves this file.
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <cmath>
#include <cstring>

#include "EditKeyIndex.h"
#include "FloatToInt.h"
#include "FormatConvertShared.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "sal/crt.h"

namespace qoz::qot {

// The printer's output: a block from the memory API, 1024 bytes at first, doubled whenever the next
// character would not fit. A block that cannot grow marks the text failed.
struct TStreamBuffer {
  char* mData = nullptr;
  u32 mSize = 0;
  u32 mCapacity = 0;
  bool mFailed = false;

  TStreamBuffer() = default;
  TStreamBuffer(const TStreamBuffer&) = delete;
  TStreamBuffer& operator=(const TStreamBuffer&) = delete;
  ~TStreamBuffer() { mem::Free(mData, nullptr); }

  void Put(char c) {
    if (mFailed) return;
    if (mSize == mCapacity) {
      const u32 capacity = mCapacity ? mCapacity * 2 : 1024;
      char* grown = capacity > mCapacity ? static_cast<char*>(mem::Alloc(capacity, 0, nullptr)) : nullptr;
      if (!grown) {
        mFailed = true;
        return;
      }
      if (mSize) std::memcpy(grown, mData, mSize);
      mem::Free(mData, nullptr);
      mData = grown;
      mCapacity = capacity;
    }
    mData[mSize++] = c;
  }

  // What the printer writes through.
  struct TOut {
    TStreamBuffer* mBuffer;
    TOut& operator*() { return *this; }
    TOut& operator++() { return *this; }
    TOut operator++(int) { return *this; }
    TOut& operator=(char c) {
      mBuffer->Put(c);
      return *this;
    }
  };
};

namespace {

using res::CEditResRef;
using res::StrData;
using TId = HashStringNS;

constexpr int kParseFlags = 992;

const CUtilTypes* Types() { return CUtilTypes::GetCurrent(); }

void* PoolAlloc(std::size_t size) { return size > 0xFFFFFFF0u ? nullptr : mem::Alloc(u32(size), 0, nullptr); }
void PoolFree(void* block) { mem::Free(block, nullptr); }

bool SameTextNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
    const char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

// ---- nesting, before the parser sees the text ----
// RapidXML descends once per element with contents, without a limit. This walks the text the way the
// parser reads it (names, attributes and their quoted values, comments, CDATA, processing
// instructions, declarations and document types) and counts every descent. Where the parser would
// stop with an error, the walk stops too: nothing after it is ever parsed.
bool StartsWith(const char* t, const char* prefix) { return std::strncmp(t, prefix, std::strlen(prefix)) == 0; }

const char* SkipPast(const char* t, const char* end) {
  const char* found = std::strstr(t, end);
  return found ? found + std::strlen(end) : t + std::strlen(t);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* t) {
  while (IsBlank(*t)) ++t;
  return t;
}

// Quotes are ordinary characters in names: `<a">` is an element named `a"`.
bool IsElementNameChar(char c) { return c && !IsBlank(c) && c != '/' && c != '>' && c != '?'; }

bool IsAttributeNameChar(char c) {
  return c && !IsBlank(c) && c != '/' && c != '<' && c != '>' && c != '=' && c != '?' && c != '!';
}

// Attributes up to the end of a tag; null where the parser would report an error.
const char* SkipAttributes(const char* t) {
  while (IsAttributeNameChar(*t)) {
    while (IsAttributeNameChar(*t)) ++t;
    t = SkipBlanks(t);
    if (*t != '=') return nullptr;
    t = SkipBlanks(t + 1);
    const char quote = *t;
    if (quote != '"' && quote != '\'') return nullptr;
    for (++t; *t != quote; ++t)
      if (!*t) return nullptr;
    t = SkipBlanks(t + 1);
  }
  return t;
}

bool IsDeclaration(const char* t) {
  return (t[0] == 'x' || t[0] == 'X') && (t[1] == 'm' || t[1] == 'M') && (t[2] == 'l' || t[2] == 'L') &&
         IsBlank(t[3]);
}

bool XMLNestingWithin(const char* t, u32 limit) {
  u32 depth = 0;
  while (*t) {
    if (*t++ != '<') continue;
    if (*t == '?') {
      ++t;
      if (IsDeclaration(t)) {
        // A declaration carries attributes, whose quoted values may hold "?>".
        t = SkipAttributes(SkipBlanks(t + 4));
        if (!t || t[0] != '?' || t[1] != '>') return true;
        t += 2;
      } else {
        t = SkipPast(t, "?>");
      }
    } else if (StartsWith(t, "!--")) {
      t = SkipPast(t + 3, "-->");
    } else if (StartsWith(t, "![CDATA[")) {
      t = SkipPast(t + 8, "]]>");
    } else if (StartsWith(t, "!DOCTYPE") && IsBlank(t[8])) {
      // The internal subset in brackets may hold '>' of its own.
      int brackets = 0;
      for (t += 8; *t && (*t != '>' || brackets > 0); ++t) {
        if (*t == '[') ++brackets;
        else if (*t == ']' && brackets > 0) --brackets;
      }
    } else if (*t == '!') {
      while (*t && *t != '>') ++t;
    } else if (*t == '/') {
      if (depth) --depth;
      while (*t && *t != '>') ++t;
    } else {
      const char* name = t;
      while (IsElementNameChar(*t)) ++t;
      if (t == name) return true;
      t = SkipAttributes(SkipBlanks(t));
      if (!t) return true;
      if (*t == '>') {
        ++t;
        if (++depth > limit) return false;
      } else if (t[0] == '/' && t[1] == '>') {
        t += 2;
      } else {
        return true;
      }
    }
  }
  return true;
}

// ---- XML to cells ----
// Elements nest at most kMaxFormatDepth deep in one conversion, also in documents built by code.
u32 gElementDepth = 0;

// Interned once, not per element. Constants read empty until the string table starts, which an
// element converted first of all may come before.
const HashStringConst kAttributesKey("Attributes");
const HashStringConst kValueKey("Value");

void StartStrings() {
  if (!CHStrMgr::IsLive()) CHStrMgr::Init();
}

// The digits of n and a NUL; the count of digits.
u32 WriteDecimal(char* out, u32 n) {
  char digits[10];
  u32 count = 0;
  do {
    digits[count++] = char('0' + n % 10);
    n /= 10;
  } while (n);
  for (u32 i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  out[count] = '\0';
  return count;
}

class CXMLToEditResElement final : public CConverterXMLToEditRes {
 public:
  void Convert(CEditResRef& parent, const TXMLNode* node, const TXMLAttribute*, const char*, const TId&) override {
    if (!node || gElementDepth >= kMaxFormatDepth) return;
    StartStrings();
    const StrData name(node->name(), u32(node->name_size()));
    res::EditResRef::CAddPairResult added;
    if (parent.Find<StrData>(name).IsEmpty()) {
      added = parent.AddPair(name, res::TYPE_DICT);
    } else {
      added = AddNumbered(parent, name);
    }
    if (!added.ok) return;
    CEditResRef element = added.value;
    const CUtilTypes* types = Types();
    if (!types) return;
    if (const TXMLAttribute* attribute = node->first_attribute()) {
      const auto attributes = element.AddPair(kAttributesKey.Get(), res::TYPE_DICT);
      if (attributes.ok) {
        CEditResRef target = attributes.value;
        for (; attribute; attribute = attribute->next_attribute())
          if (CConverterXMLToEditRes* data = types->FindConverter<CConverterXMLToEditRes>(rapidxml::node_data))
            data->Convert(target, nullptr, attribute, nullptr, TId());
      }
    }
    CEditResRef target = element;
    const TXMLNode* child = node->first_node();
    if (child && child->type() == rapidxml::node_element) {
      const auto value = element.AddPair(kValueKey.Get(), res::TYPE_DICT);
      if (!value.ok) return;
      target = value.value;
    }
    ++gElementDepth;
    for (; child; child = child->next_sibling()) types->ConvertXMLNode(child, nullptr, target, nullptr, kValueKey.Get());
    --gElementDepth;
  }

 private:
  // Repeated names get "%s_%d" keys, the smallest free number from 0 up. The buffer is sized from
  // the name, so long names still get distinct candidates; the count of keys bounds the search.
  // Keys are only added while a document converts, so the smallest free number only grows: the
  // search resumes where the last one for this name ended (a counter kept with the name's first
  // pair) instead of trying every number again.
  static res::EditResRef::CAddPairResult AddNumbered(CEditResRef& parent, const StrData& name) {
    res::EditResRef::CAddPairResult added;
    const u32 size = name.mLength + 16;
    char* candidate = static_cast<char*>(mem::Alloc(size, 0, nullptr));
    if (!candidate) return added;
    const u32 keys = parent.GetSize();
    u32* next = res::CEditKeyIndex::CounterOf(parent, name);
    std::memcpy(candidate, name.mStr, name.mLength);
    candidate[name.mLength] = '_';
    for (u32 n = next ? *next : 0; n <= keys; ++n) {
      const u32 length = name.mLength + 1 + WriteDecimal(candidate + name.mLength + 1, n);
      const StrData key(candidate, length);
      if (!parent.Find<StrData>(key).IsEmpty()) continue;
      added = parent.AddPair(key, res::TYPE_DICT);
      // Looked up again: the pair just added may have moved the index's storage.
      if (added.ok && (next = res::CEditKeyIndex::CounterOf(parent, name))) *next = n + 1;
      break;
    }
    mem::Free(candidate, nullptr);
    return added;
  }
};

StrData TextOf(const TXMLNode* node, const TXMLAttribute* attribute) {
  if (node) return StrData(node->value(), u32(node->value_size()));
  if (attribute) return StrData(attribute->value(), u32(attribute->value_size()));
  return StrData("", 0);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNumericText(const StrData& text) {
  if (text.mLength == 0 || !(text.mStr[0] == '-' || IsDigit(text.mStr[0]))) return false;
  u32 dots = 0;
  for (u32 i = 1; i < text.mLength; ++i) {
    if (text.mStr[i] == '.') {
      if (++dots > 1) return false;
    } else if (!IsDigit(text.mStr[i])) {
      return false;
    }
  }
  return true;
}

class CXMLToEditResData final : public CConverterXMLToEditRes {
 public:
  void Convert(CEditResRef& parent, const TXMLNode* node, const TXMLAttribute* attribute, const char*,
               const TId& key) override {
    const StrData text = TextOf(node, attribute);
    if (IsNumericText(text)) {
      const CUtilTypes* types = Types();
      CConverterXMLToEditRes* number = types ? types->FindConverter<CConverterXMLToEditRes>(10) : nullptr;
      if (number) number->Convert(parent, node, attribute, attribute ? attribute->name() : nullptr, key);
      return;
    }
    if (attribute) parent.AddPair(StrData(attribute->name(), u32(attribute->name_size())), text);
    else parent.AddPair(key, text);
  }
};

class CXMLToEditResNumber final : public CConverterXMLToEditRes {
 public:
  void Convert(CEditResRef& parent, const TXMLNode* node, const TXMLAttribute* attribute, const char* name,
               const TId& key) override {
    const StrData text = TextOf(node, attribute);
    const double value = Read(text);
    const s32 i = value >= -2147483648.0 && value <= 2147483647.0 ? s32(value) : 0;
    if (detail::IsExactInt32(value, double(i))) Add(parent, name, key, i);
    else Add(parent, name, key, float(value));
  }

 private:
  // One leading '0' is skipped, and the integer digits start only at 1 to 9: "007" reads 0, "05"
  // reads 5. A '.' without digits after it ("5.") adds none. Reading ends at the text's end.
  static double Read(const StrData& text) {
    const char* t = text.mStr;
    const char* end = t + text.mLength;
    double sign = 1.0;
    if (t < end && *t == '-') {
      sign = -1.0;
      ++t;
    }
    if (t < end && *t == '0') ++t;
    double n = 0.0;
    int scale = 0;
    if (t < end && *t >= '1' && *t <= '9')
      for (; t < end && IsDigit(*t); ++t) n = n * 10.0 + (*t - '0');
    if (t < end && *t == '.')
      for (++t; t < end && IsDigit(*t); ++t) {
        n = n * 10.0 + (*t - '0');
        --scale;
      }
    return sign * n * std::pow(10.0, scale);
  }

  template <class T>
  static void Add(CEditResRef& parent, const char* name, const TId& key, const T& value) {
    if (name) parent.AddPair(StrData(name), value);
    else parent.AddPair(key, value);
  }
};

// ---- cells to XML texts ----
// Sets the target's name (when given) and value to copies in the document's pool.
void SetTarget(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute, const char* name, const char* text,
               std::size_t length) {
  if (!attribute && !node) return;
  char* value = document->allocate_string(text, length + 1);
  value[length] = '\0';
  char* copiedName = name ? document->allocate_string(name) : nullptr;
  if (attribute) {
    if (copiedName) attribute->name(copiedName);
    attribute->value(value);
  } else {
    if (copiedName) node->name(copiedName);
    node->value(value);
  }
}

// The text of a number: "%d" for an exact 32-bit integer, "%.0f" for any larger integral value,
// "%e" for very small or very large ones, "%f" otherwise.
int NumberText(char* buffer, int size, s32 i, double v) {
  if (detail::IsExactInt32(v, double(i))) return sal::SPrintf(buffer, size, "%d", i);
  const double frac = std::floor(v) - v;
  if (frac <= detail::kIntEpsilon && -frac <= detail::kIntEpsilon) return sal::SPrintf(buffer, size, "%.0f", v);
  if (std::fabs(v) < 1e-6 || std::fabs(v) > 1e9) return sal::SPrintf(buffer, size, "%e", v);
  return sal::SPrintf(buffer, size, "%f", v);
}

// A numeric cell's value: scalars as themselves, a two-element cell as its 64-bit integer (or the double
// the JSON reader kept in it); false for
// arrays of any other length, which have no single number and write nothing.
bool CellNumber(const CEditResRef& cell, s32& i, double& v) {
  const u32 count = cell.GetSize();
  if (count == 2) {
    const u32* words = cell.Ptr<u32>();
    if (!words) return false;
    v = detail::TwoWordNumber(cell.GetType() == res::TYPE_INT, words[0], words[1]);
    i = s32(words[0]);
    return true;
  }
  if (count != 0) return false;
  switch (cell.GetType()) {
    case res::TYPE_UINT: {
      // Unsigned, as the JSON writer reads them: 4294967295 stays 4294967295.
      const u32 u = cell.Val<u32>(0u);
      v = double(u);
      i = u <= 0x7FFFFFFFu ? s32(u) : 0;
      return true;
    }
    case res::TYPE_INT:
      i = cell.Val<s32>(0);
      v = double(i);
      return true;
    case res::TYPE_FLOAT: {
      const float f = cell.Val<float>(0.0f);
      v = double(f);
      i = res::detail::FloatToInt(f);
      return true;
    }
    default:
      return false;
  }
}

class CEditResToXMLNumber : public CConverterEditResToXML {
 public:
  void Convert(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute, const CEditResRef& cell,
               const char* name) override {
    s32 i = 0;
    double v = 0.0;
    if (!CellNumber(cell, i, v)) return;
    char text[400];
    const int length = NumberText(text, s32(sizeof text), i, v);
    if (length < 0) return;
    SetTarget(document, node, attribute, name, text, std::strlen(text));
  }
};

class CEditResToXMLInt final : public CEditResToXMLNumber {};
class CEditResToXMLFloat final : public CEditResToXMLNumber {};

class CEditResToXMLString final : public CConverterEditResToXML {
 public:
  void Convert(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute, const CEditResRef& cell,
               const char* name) override {
    const StrData text = cell.Val<StrData>(StrData());
    SetTarget(document, node, attribute, name, text.mStr ? text.mStr : "", text.mStr ? text.mLength : 0);
  }
};

class CEditResToXMLId final : public CConverterEditResToXML {
 public:
  void Convert(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute, const CEditResRef& cell,
               const char* name) override {
    const TId id = cell.Val<TId>(TId());
    SetTarget(document, node, attribute, name, id.GetText(), std::strlen(id.GetText()));
  }
};

// elements counts the XML elements above the cell, the unit the reader caps: each element it reads
// becomes two resource levels (the element and its "Value"), so counting resource levels here would
// refuse documents the reader accepts. levels bounds the walk itself, for resources built by code
// that nest "Value" or "Attributes" dictionaries without making elements.
bool NodeToXML(TXMLDocument* document, TXMLNode* parent, TXMLAttribute* attribute, const char* name,
               const CEditResRef& cell, u32 elements, u32 levels = 1) {
  const u32 type = cell.GetType();
  if (detail::IsValueCell(type)) {
    const CUtilTypes* types = Types();
    return types && types->ConvertCellToXML(document, parent, attribute, cell, name) != 0;
  }
  if (type == res::TYPE_ARRAY) return true;
  if (type != res::TYPE_DICT) return false;
  const bool isAttributes = name && SameTextNoCase(name, "Attributes");
  const bool makesElement = name && !isAttributes && !SameTextNoCase(name, "Value");
  if (makesElement) ++elements;
  if (elements > kMaxFormatDepth || levels > 2 * kMaxFormatDepth + 2) {
    detail::SetFormatError("XML: the resource nests deeper than 256 levels");
    return false;
  }
  TXMLNode* element = parent;
  if (makesElement) {
    TXMLNode* made = document->allocate_node(rapidxml::node_element, document->allocate_string(name));
    if (parent) parent->append_node(made);
    else document->append_node(made);
    if (cell.GetSize() > 0) element = made;
  }
  const u32 count = cell.GetSize();
  for (u32 i = 0; i < count; ++i) {
    const CEditResRef key = cell.DictKey(i);
    TId keyId;
    const char* keyText;
    if (key.GetType() == res::TYPE_ID) {
      keyId = key.GetId();
      keyText = keyId.GetText();
    } else {
      keyText = key.AsString("");
    }
    const CEditResRef value = cell.Item(i);
    bool ok;
    if (isAttributes) {
      // Attributes belong to an element; at the top of the document there is none.
      if (!element) continue;
      TXMLAttribute* made = document->allocate_attribute(document->allocate_string(keyText));
      element->append_attribute(made);
      ok = NodeToXML(document, element, made, keyText, value, elements, levels + 1);
    } else {
      ok = NodeToXML(document, element, nullptr, SameTextNoCase(keyText, "Value") ? nullptr : keyText, value,
                     elements, levels + 1);
    }
    if (!ok && detail::GetFormatErrorSet()) return false;
  }
  return true;
}

}  // namespace

// ---- the document routines ----
TXMLDocument* CreateXMLDocument() {
  TXMLDocument* document = cfg::CreateObject<TXMLDocument>(0);
  if (document) document->set_allocator(&PoolAlloc, &PoolFree);
  return document;
}

void DestroyXMLDocument(TXMLDocument* document) { cfg::DestroyObject(0, document); }

int ParseXML(char* text, TXMLDocument* document) {
  detail::SetFormatError(nullptr);
  if (!text || !*text || !document) return 0;
  if (!XMLNestingWithin(text, kMaxFormatDepth)) {
    detail::SetFormatError("XML: the document nests deeper than 256 levels");
    return 0;
  }
  try {
    document->parse<kParseFlags>(text);
    return 1;
  } catch (const rapidxml::parse_error& error) {
    // Text that does not open a node after the first top-level node ends the document; the nodes
    // read so far stand.
    if (document->first_node() && std::strcmp(error.what(), "expected <") == 0) return 1;
    detail::SetFormatError("XML: the text does not parse");
    return 0;
  } catch (...) {
    detail::SetFormatError("XML: the text could not be parsed");
    return 0;
  }
}

int XMLToEditRes(res::EditRes* resource, const TXMLDocument* document) {
  if (!resource || !document) return 0;
  detail::SetFormatError(nullptr);
  if (!detail::CatalogueReady()) return 0;
  const CUtilTypes* types = Types();
  CEditResRef root = resource->GetRoot();
  gElementDepth = 0;
  for (const TXMLNode* node = document->first_node(); node; node = node->next_sibling())
      types->ConvertXMLNode(node, nullptr, root, nullptr, TId());
  return 1;
}

bool EditResToXMLDocument(TXMLDocument* document, const CEditResRef& dict) {
  if (!document) return false;
  detail::SetFormatError(nullptr);
  if (!detail::CatalogueReady()) return false;
  const u32 count = dict.GetType() == res::TYPE_DICT ? dict.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) {
    const CEditResRef key = dict.DictKey(i);
    const TId keyId = key.GetType() == res::TYPE_ID ? key.GetId() : TId();
    const char* name = key.GetType() == res::TYPE_ID ? keyId.GetText() : key.AsString("");
    if (!NodeToXML(document, nullptr, nullptr, name, dict.Item(i), 0) && detail::GetFormatErrorSet()) return false;
  }
  return true;
}

bool EditResNodeToXML(TXMLDocument* document, TXMLNode* parent, TXMLAttribute* attribute, const char* name,
                      const CEditResRef& cell) {
  if (!document) return false;
  detail::SetFormatError(nullptr);
  return detail::CatalogueReady() && NodeToXML(document, parent, attribute, name, cell, 0);
}

int EditResToXML(CDynamicMemOutputStream* stream, const CEditResRef& cell) {
  if (!stream || cell.IsEmpty() || cell.GetType() == res::TYPE_NONE) return 0;
  TXMLDocument* document = CreateXMLDocument();
  if (!document) return 0;
  int result = 0;
  if (EditResToXMLDocument(document, cell)) {
    TStreamBuffer buffer;
    rapidxml::print(TStreamBuffer::TOut{&buffer}, *document, 0);
    buffer.Put('\0');
    if (!buffer.mFailed && stream->Write(buffer.mData, buffer.mSize) == buffer.mSize) result = 1;
  }
  DestroyXMLDocument(document);
  return result;
}

int CUtilTypes::ConvertCellToXML(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute,
                                 const CEditResRef& cell, const char* name) const {
  CConverterEditResToXML* converter = FindConverter<CConverterEditResToXML>(cell.GetType());
  if (!converter) return 0;
  converter->Convert(document, node, attribute, cell, name);
  return 1;
}

int CUtilTypes::ConvertXMLNode(const TXMLNode* node, const TXMLAttribute* attribute, CEditResRef& parent,
                               const char* name, const TId& key) const {
  if (!node) return 0;
  CConverterXMLToEditRes* converter = FindConverter<CConverterXMLToEditRes>(u32(node->type()));
  if (!converter) return 0;
  converter->Convert(parent, node, attribute, name, key);
  return 1;
}

void FillFormatConverters(CUtilTypes& types) {
  detail::FillJSONConverters(types);
  types.AddConverter<CConverterEditResToXML>(res::TYPE_ID, cfg::CreateObject<CEditResToXMLId>(0));
  types.AddConverter<CConverterEditResToXML>(res::TYPE_STRING, cfg::CreateObject<CEditResToXMLString>(0));
  types.AddConverter<CConverterEditResToXML>(res::TYPE_FLOAT, cfg::CreateObject<CEditResToXMLFloat>(0));
  types.AddConverter<CConverterEditResToXML>(res::TYPE_INT, cfg::CreateObject<CEditResToXMLInt>(0));
  types.AddConverter<CConverterEditResToXML>(res::TYPE_UINT, cfg::CreateObject<CEditResToXMLInt>(0));
  types.AddConverter<CConverterXMLToEditRes>(rapidxml::node_element, cfg::CreateObject<CXMLToEditResElement>(0));
  types.AddConverter<CConverterXMLToEditRes>(rapidxml::node_data, cfg::CreateObject<CXMLToEditResData>(0));
  types.AddConverter<CConverterXMLToEditRes>(10, cfg::CreateObject<CXMLToEditResNumber>(0));
}

}  // namespace qoz::qot
