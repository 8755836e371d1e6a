// JSON to editable resources and back, through cJSON, whose memory comes from the engine.
#include <cjson/cJSON.h>

#include <cstring>
#include <type_traits>

#include "FloatToInt.h"
#include "FormatConvertShared.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "sal/crt.h"

namespace qoz::qot {
namespace {

using res::CEditResRef;
using TId = HashStringNS;

const char* gFormatError = "";

// ---- cJSON on the engine's memory ----
void* JSONAlloc(size_t size) { return size > 0xFFFFFFF0u ? nullptr : mem::Alloc(u32(size), 0, nullptr); }
void JSONFree(void* block) { mem::Free(block, nullptr); }

void UseEngineMemory() {
  cJSON_Hooks hooks = {&JSONAlloc, &JSONFree};
  cJSON_InitHooks(&hooks);
}

// Containers on the deepest path, the item itself counted; stops counting past the limit so that
// the walk never goes deeper than that itself.
u32 JSONDepth(const cJSON* item, u32 level) {
  const int kind = JSONItemKind(item);
  if (kind != 5 && kind != 6) return level - 1;
  if (level > kMaxFormatDepth) return level;
  u32 deepest = level;
  for (const cJSON* child = item->child; child; child = child->next) {
    const u32 d = JSONDepth(child, level + 1);
    if (d > deepest) deepest = d;
    if (deepest > kMaxFormatDepth) break;
  }
  return deepest;
}

const CUtilTypes* Types() { return CUtilTypes::GetCurrent(); }

void ConvertChild(const cJSON* child, CEditResRef& parent, int item) {
  if (const CUtilTypes* types = Types()) types->ConvertJSONItem(child, parent, item);
}

// ---- JSON items to cells ----
template <class T>
void AddValue(CEditResRef& parent, const cJSON* item, bool element, const T& value) {
  if (element) parent.Add(value);
  else parent.AddPair(TId(item->string ? item->string : ""), value);
}

class CJSONToEditResBool final : public CConverterJSONToEditRes {
 public:
  void ConvertMember(CEditResRef& parent, const cJSON* item) override { Convert(parent, item, false); }
  void ConvertItem(CEditResRef& parent, const cJSON* item) override { Convert(parent, item, true); }

 private:
  static void Convert(CEditResRef& parent, const cJSON* item, bool element) {
    AddValue(parent, item, element, u32(JSONItemKind(item) == 1 ? 1 : 0));
  }
};

class CJSONToEditResNumber final : public CConverterJSONToEditRes {
 public:
  void ConvertMember(CEditResRef& parent, const cJSON* item) override { Convert(parent, item, false); }
  void ConvertItem(CEditResRef& parent, const cJSON* item) override { Convert(parent, item, true); }

 private:
  static void Convert(CEditResRef& parent, const cJSON* item, bool element) {
    const double d = item->valuedouble;
    const s32 i = item->valueint;
    if (detail::IsExactInt32(d, double(i))) {
      AddValue(parent, item, element, i);
    } else if (d > 0 && d <= 4294967295.0 && d == double(u32(d)) && double(float(d)) != d) {
      // A whole number past the signed range is a float cell, unless a float would lose it
      // (4,000,000,001 would become 4,000,000,000): such a number stays exact as an unsigned cell,
      // the form in which the halves of 64-bit values travel.
      AddValue(parent, item, element, u32(d));
    } else if (!element && d > detail::kFloatMax) {
      // Beyond a float: the double's eight bytes as two words, the form stored data has.
      s32 words[2];
      std::memcpy(words, &d, sizeof(words));
      AddValue(parent, item, element, res::TypedArray<s32>(words, 2));
    } else {
      AddValue(parent, item, element, float(d));
    }
  }
};

void AddJSONString(CEditResRef& parent, const cJSON* item, bool element) {
  AddValue(parent, item, element, res::StrData(item->valuestring ? item->valuestring : ""));
}

class CJSONToEditResString final : public CConverterJSONToEditRes {
 public:
  void ConvertMember(CEditResRef& parent, const cJSON* item) override { AddJSONString(parent, item, false); }
  void ConvertItem(CEditResRef& parent, const cJSON* item) override { AddJSONString(parent, item, true); }
};

// Arrays and objects: the container is attached first and then filled, so a child that cannot be
// converted leaves the others in place.
template <res::EType TType, int TChildItem>
class CJSONToEditResContainer : public CConverterJSONToEditRes {
 public:
  void ConvertMember(CEditResRef& parent, const cJSON* item) override {
    const auto added = parent.AddPair(TId(item->string ? item->string : ""), TType);
    if (added.ok) Fill(added.value, item);
  }
  void ConvertItem(CEditResRef& parent, const cJSON* item) override {
    const auto added = parent.Add(TType);
    if (added.ok) Fill(added.element, item);
  }

 private:
  static void Fill(CEditResRef container, const cJSON* item) {
    for (const cJSON* child = item->child; child; child = child->next) ConvertChild(child, container, TChildItem);
  }
};

class CJSONToEditResArray final : public CJSONToEditResContainer<res::TYPE_ARRAY, 1> {};
class CJSONToEditResObject final : public CJSONToEditResContainer<res::TYPE_DICT, 0> {};

class CJSONToEditResNull final : public CConverterJSONToEditRes {
 public:
  void ConvertMember(CEditResRef& parent, const cJSON* item) override { AddJSONNull(parent, item->string, false); }
  void ConvertItem(CEditResRef& parent, const cJSON*) override { AddJSONNull(parent, nullptr, true); }
};

// ---- cells to JSON items ----
void Attach(cJSON* parent, cJSON* made, const char* name, int item) {
  if (!made) return;
  const bool ok = item == 1 ? cJSON_AddItemToArray(parent, made) : cJSON_AddItemToObject(parent, name ? name : "", made);
  if (!ok) cJSON_Delete(made);
}

// A numeric cell's number: a scalar's value, a two-element cell's 64-bit integer (or the double the
// reader kept in it). Arrays of any other length have no single number: false, and nothing is
// written for them.
template <class TCell, class T>
bool CellNumber(const TCell& cell, double& out) {
  const u32 count = cell.GetSize();
  if (count == 0) {
    out = double(cell.template Val<T>(T()));
    return true;
  }
  if (count != 2) return false;
  const u32* words = reinterpret_cast<const u32*>(cell.template Ptr<T>());
  if (!words) return false;
  out = detail::TwoWordNumber(std::is_same_v<T, s32>, words[0], words[1]);
  return true;
}

// One class per cell type; the locked and editable forms read alike.
template <class TMake>
class CEditResToJSONCell : public CConverterEditResToJSON {
 public:
  void ConvertLock(cJSON* parent, const res::CResLock& cell, const char* name, int item) override {
    Attach(parent, TMake::Make(cell), name, item);
  }
  void ConvertEdit(cJSON* parent, const CEditResRef& cell, const char* name, int item) override {
    Attach(parent, TMake::Make(cell), name, item);
  }
};

template <class T>
struct TMakeNumber {
  template <class TCell>
  static cJSON* Make(const TCell& cell) {
    double value = 0;
    return CellNumber<TCell, T>(cell, value) ? cJSON_CreateNumber(value) : nullptr;
  }
};

struct TMakeString {
  template <class TCell>
  static cJSON* Make(const TCell& cell) {
    const res::StrData text = cell.template Val<res::StrData>(res::StrData());
    // The resource ends every text with a NUL, but a text may hold NULs of its own.
    if (!text.mStr) return cJSON_CreateString("");
    if (std::memchr(text.mStr, 0, text.mLength) == nullptr && text.mStr[text.mLength] == '\0')
      return cJSON_CreateString(text.mStr);
    char* copy = static_cast<char*>(mem::Alloc(text.mLength + 1, 0, nullptr));
    if (!copy) return nullptr;
    std::memcpy(copy, text.mStr, text.mLength);
    copy[text.mLength] = '\0';
    cJSON* made = cJSON_CreateString(copy);
    mem::Free(copy, nullptr);
    return made;
  }
};

struct TMakeId {
  template <class TCell>
  static cJSON* Make(const TCell& cell) {
    return cJSON_CreateString(cell.template Val<TId>(TId()).GetText());
  }
};

struct TMakeNull {
  template <class TCell>
  static cJSON* Make(const TCell&) {
    return cJSON_CreateNull();
  }
};

class CEditResToJSONId final : public CEditResToJSONCell<TMakeId> {};
// The string writer also reads a JSON string item back, as the string reader does; the document
// routines do not call these two.
class CEditResToJSONString final : public CEditResToJSONCell<TMakeString> {
 public:
  virtual void ConvertMember(CEditResRef& parent, const cJSON* item) { AddJSONString(parent, item, false); }
  virtual void ConvertItem(CEditResRef& parent, const cJSON* item) { AddJSONString(parent, item, true); }
};
class CEditResToJSONNull final : public CEditResToJSONCell<TMakeNull> {};

// The number writers also print one 32-bit value as the catalogue's texts do.
template <class T>
class CEditResToJSONNumber : public CEditResToJSONCell<TMakeNumber<T>> {
 public:
  virtual int FormatValue(char* buffer, unsigned size, const void* value) = 0;
};

class CEditResToJSONUInt final : public CEditResToJSONNumber<u32> {
 public:
  int FormatValue(char* buffer, unsigned size, const void* value) override {
    sal::SPrintf(buffer, s32(size), "%d", *static_cast<const s32*>(value));
    return 1;
  }
};
class CEditResToJSONInt final : public CEditResToJSONNumber<s32> {
 public:
  int FormatValue(char* buffer, unsigned size, const void* value) override {
    sal::SPrintf(buffer, s32(size), "%+d", *static_cast<const s32*>(value));
    return 1;
  }
};
class CEditResToJSONFloat final : public CEditResToJSONNumber<float> {
 public:
  int FormatValue(char* buffer, unsigned size, const void* value) override {
    sal::SPrintf(buffer, s32(size), "%f", double(*static_cast<const float*>(value)));
    return 1;
  }
};

// Containers of the writer nest at most this deep, as the reader's do.
bool ChildrenToJSON(cJSON* container, const CEditResRef& cell, u32 level);

bool NodeToJSON(cJSON* parent, const char* name, const CEditResRef& cell, bool element, u32 level) {
  const u32 type = cell.GetType();
  if (type == res::TYPE_DICT || type == res::TYPE_ARRAY) {
    if (type == res::TYPE_ARRAY && cell.HasWidth()) return false;  // binary arrays have no JSON form
    if (level > kMaxFormatDepth) {
      detail::SetFormatError("JSON: the resource nests deeper than 256 levels");
      return false;
    }
    cJSON* made = type == res::TYPE_DICT ? cJSON_CreateObject() : cJSON_CreateArray();
    if (!made) return false;
    if (!ChildrenToJSON(made, cell, level)) {
      cJSON_Delete(made);
      return false;
    }
    Attach(parent, made, name, element ? 1 : 0);
    return true;
  }
  if (!detail::IsValueCell(type)) return false;
  const CUtilTypes* types = Types();
  return types && types->ConvertCellToJSON(parent, cell, name, element ? 1 : 0) != 0;
}

bool ChildrenToJSON(cJSON* container, const CEditResRef& cell, u32 level) {
  const bool isArray = cell.GetType() == res::TYPE_ARRAY;
  const u32 count = cell.GetSize();
  for (u32 i = 0; i < count; ++i) {
    const char* name = nullptr;
    TId keyId;
    if (!isArray) {
      const CEditResRef key = cell.DictKey(i);
      if (key.GetType() == res::TYPE_ID) {
        keyId = key.GetId();
        name = keyId.GetText();
      } else {
        name = key.AsString("");
      }
    }
    // A child that JSON cannot hold is left out; a tree too deep fails the whole conversion.
    if (!NodeToJSON(container, name, cell.Item(i), isArray, level + 1) && detail::GetFormatErrorSet()) return false;
  }
  return true;
}

// The printed text of the cell; null when it is empty or nothing could be printed. Freed by the
// caller with cJSON_free.
char* PrintJSON(const CEditResRef& cell, bool formatted) {
  UseEngineMemory();
  detail::SetFormatError(nullptr);
  if (cell.IsEmpty() || cell.GetType() == res::TYPE_NONE || !detail::CatalogueReady()) return nullptr;
  cJSON* root = cell.GetType() == res::TYPE_ARRAY ? cJSON_CreateArray() : cJSON_CreateObject();
  if (!root) return nullptr;
  char* text = nullptr;
  if (ChildrenToJSON(root, cell, 1)) text = formatted ? cJSON_Print(root) : cJSON_PrintUnformatted(root);
  cJSON_Delete(root);
  return text;
}

}  // namespace

namespace detail {
void SetFormatError(const char* message) { gFormatError = message ? message : ""; }
bool GetFormatErrorSet() { return gFormatError[0] != '\0'; }
bool CatalogueReady() {
  if (CUtilTypes::GetCurrent()) return true;
  SetFormatError("no type catalogue: networking is not started");
  return false;
}
}  // namespace detail

const char* GetFormatError() { return gFormatError; }

int JSONItemKind(const cJSON* item) {
  if (!item) return -1;
  switch (item->type & 0xFF) {
    case cJSON_False: return 0;
    case cJSON_True: return 1;
    case cJSON_NULL: return 2;
    case cJSON_Number: return 3;
    case cJSON_String: return 4;
    case cJSON_Array: return 5;
    case cJSON_Object: return 6;
    default: return -1;
  }
}

void AddJSONNull(CEditResRef& parent, const char* name, bool element) {
  if (element) parent.Add(res::TYPE_NULL);
  else parent.AddPair(TId(name ? name : ""), res::TYPE_NULL);
}

int JSONToEditRes(res::EditRes* resource, const char* text) {
  detail::SetFormatError(nullptr);
  if (!resource || !text) return 0;
  UseEngineMemory();
  cJSON* root = cJSON_Parse(text);
  if (!root) {
    detail::SetFormatError("JSON: the text does not parse");
    return 0;
  }
  const bool filled = JSONNodeToEditRes(resource, root);
  cJSON_Delete(root);
  return filled ? 1 : 0;
}

bool JSONNodeToEditRes(res::EditRes* resource, const cJSON* root) {
  if (!resource || !root || !detail::CatalogueReady()) return false;
  if (JSONDepth(root, 1) > kMaxFormatDepth) {
    detail::SetFormatError("JSON: the document nests deeper than 256 levels");
    return false;
  }
  CEditResRef cell = resource->GetRoot();
  if (JSONItemKind(root) == 5 && !root->string) {
    if (!cell.SetType(res::TYPE_ARRAY)) return true;
    for (const cJSON* child = root->child; child; child = child->next) ConvertChild(child, cell, 1);
    return true;
  }
  if (JSONItemKind(root) == 5 || JSONItemKind(root) == 6)
    for (const cJSON* child = root->child; child; child = child->next) ConvertChild(child, cell, 0);
  return true;
}

int EditResToJSON(CDynamicMemOutputStream* stream, const CEditResRef& cell, bool formatted) {
  if (!stream) return 0;
  char* text = PrintJSON(cell, formatted);
  if (!text) {
    stream->Write("{}", 3);
    return 0;
  }
  const size_t length = std::strlen(text) + 1;
  const bool written = length <= 0xFFFFFFFFu && stream->Write(text, u32(length)) == length;
  cJSON_free(text);
  if (written) return 1;
  stream->Write("{}", 3);
  return 0;
}

bool EditResToJSONText(char* buffer, u32 size, const CEditResRef& cell, bool formatted) {
  if (!buffer) return false;
  char* text = PrintJSON(cell, formatted);
  if (!text) return false;
  // A text that does not fit with its terminator is not cut short: the buffer keeps what it held and
  // the caller hears that nothing was copied.
  const size_t length = std::strlen(text) + 1;
  const bool fits = length <= size;
  if (fits) std::memcpy(buffer, text, length);
  else detail::SetFormatError("JSON: the text does not fit the buffer");
  cJSON_free(text);
  return fits;
}

bool EditResChildrenToJSON(cJSON* container, const CEditResRef& cell) {
  detail::SetFormatError(nullptr);
  return container && detail::CatalogueReady() && ChildrenToJSON(container, cell, 1);
}

bool EditResNodeToJSON(cJSON* parent, const char* name, const CEditResRef& cell, bool element) {
  detail::SetFormatError(nullptr);
  return parent && detail::CatalogueReady() && NodeToJSON(parent, name, cell, element, 1);
}

int CUtilTypes::ConvertJSONItem(const cJSON* json, CEditResRef& parent, int item) const {
  const int kind = JSONItemKind(json);
  CConverterJSONToEditRes* converter = kind < 0 ? nullptr : FindConverter<CConverterJSONToEditRes>(u32(kind));
  if (!converter) return 0;
  if (item == 1) converter->ConvertItem(parent, json);
  else converter->ConvertMember(parent, json);
  return 1;
}

int CUtilTypes::ConvertCellToJSON(cJSON* parent, const CEditResRef& cell, const char* name, int item) const {
  CConverterEditResToJSON* converter = FindConverter<CConverterEditResToJSON>(cell.GetType());
  if (!converter) return 0;
  converter->ConvertEdit(parent, cell, name, item);
  return 1;
}

namespace detail {

// The JSON half of the catalogue's converters, in registration order.
void FillJSONConverters(CUtilTypes& types) {
  types.AddConverter<CConverterEditResToJSON>(res::TYPE_ID, cfg::CreateObject<CEditResToJSONId>(0));
  types.AddConverter<CConverterEditResToJSON>(res::TYPE_STRING, cfg::CreateObject<CEditResToJSONString>(0));
  types.AddConverter<CConverterEditResToJSON>(res::TYPE_INT, cfg::CreateObject<CEditResToJSONInt>(0));
  types.AddConverter<CConverterEditResToJSON>(res::TYPE_FLOAT, cfg::CreateObject<CEditResToJSONFloat>(0));
  types.AddConverter<CConverterEditResToJSON>(res::TYPE_UINT, cfg::CreateObject<CEditResToJSONUInt>(0));
  types.AddConverter<CConverterEditResToJSON>(res::TYPE_NULL, cfg::CreateObject<CEditResToJSONNull>(0));
  types.AddConverter<CConverterJSONToEditRes>(0, cfg::CreateObject<CJSONToEditResBool>(0));
  types.AddConverter<CConverterJSONToEditRes>(1, cfg::CreateObject<CJSONToEditResBool>(0));
  types.AddConverter<CConverterJSONToEditRes>(3, cfg::CreateObject<CJSONToEditResNumber>(0));
  types.AddConverter<CConverterJSONToEditRes>(4, cfg::CreateObject<CJSONToEditResString>(0));
  types.AddConverter<CConverterJSONToEditRes>(5, cfg::CreateObject<CJSONToEditResArray>(0));
  types.AddConverter<CConverterJSONToEditRes>(6, cfg::CreateObject<CJSONToEditResObject>(0));
  types.AddConverter<CConverterJSONToEditRes>(2, cfg::CreateObject<CJSONToEditResNull>(0));
}

}  // namespace detail
}  // namespace qoz::qot
