#include "DbgConsole.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "qot/dtl/vector.h"
#include "res/StrData.h"

namespace qoz::dbgtool {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

u32 GetU32(const u8* at) { return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24; }

// A text of the area by its header's length and offset; false when it leaves the area.
bool Slice(const u8* area, u32 areaSize, u32 offset, u32 length, std::string& out) {
  if (offset > areaSize || length > areaSize - offset) return false;
  out.assign(reinterpret_cast<const char*>(area + offset), length);
  return true;
}

}  // namespace

bool BuildRemoteCommand(const std::string& line, res::EditRes& out, std::string& error) {
  size_t begin = 0;
  while (begin < line.size() && IsBlank(line[begin])) ++begin;
  size_t end = begin;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  if (end == begin) {
    error = "no command given";
    return false;
  }
  const std::string name = line.substr(begin, end - begin);
  if (name.size() > 255) {
    error = "the command name is longer than 255 characters";
    return false;
  }
  size_t rest = end;
  while (rest < line.size() && IsBlank(line[rest])) ++rest;
  const std::string params = line.substr(rest);
  const bool pairs = !params.empty() && params[0] == '.';
  // The closing bracket on a line of its own, so that a comment at the end cannot swallow it.
  const std::string text = params.empty() ? std::string("{ }")
                                          : std::string("{ .Params ") + (pairs ? "{ " : "[ ") + params +
                                                (pairs ? "\n} }" : "\n] }");
  qot::CMemInputStream stream(text.data(), u32(text.size()));
  res::TTextParseError parse;
  if (!res::ParseTextToEditRes(&stream, out, &parse)) {
    error = std::string("the parameters do not read: ") + parse.mMessage;
    return false;
  }
  // A bracket of the line's own closed the parameters early: the rest was not read.
  if (parse.mPosition != text.size()) {
    error = "the parameters do not read: a closing bracket of their own ends them early";
    return false;
  }
  res::CEditResRef root = out.GetRoot();
  if (!root.AddPair(qot::HashStringNS("Command_Server"), res::StrData(name.c_str())).ok) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool IsGranted(const resLock& answer, const char* service) {
  const resLock list = answer.DictFind("Services");
  if (list.GetType() != res::TYPE_ARRAY) return false;
  const qot::HashStringNS wanted(service);
  for (u32 i = 0; i < list.GetSize(); ++i) {
    const resLock entry = list.Item(i);
    if (entry.DictFind("Service").AsId(qot::HashStringNS()) == wanted && entry.DictFind("Suscribed").AsInt(0) == 1)
      return true;
  }
  return false;
}

bool ReadCommandOutput(const resLock& output, std::vector<TOutputLine>& lines) {
  lines.clear();
  const resLock list = output.DictFind("Lines");
  if (list.GetType() != res::TYPE_ARRAY) return false;
  for (u32 i = 0; i < list.GetSize(); ++i) {
    const resLock entry = list.Item(i);
    TOutputLine line;
    line.kind = entry.DictFind("Type").AsString("None");
    line.text = entry.DictFind("Text").AsString("");
    lines.push_back(line);
  }
  return true;
}

bool ReadLogLine(const u8* bytes, s32 size, TLogLine& out) {
  out = TLogLine();
  constexpr u32 kHeader = 48;
  if (!bytes || size < s32(kHeader)) return false;
  const u8* area = bytes + kHeader;
  const u32 areaSize = u32(size) - kHeader;
  if (!Slice(area, areaSize, GetU32(bytes + 4), GetU32(bytes + 0), out.library) ||
      !Slice(area, areaSize, GetU32(bytes + 12), GetU32(bytes + 8), out.message) ||
      !Slice(area, areaSize, GetU32(bytes + 24), GetU32(bytes + 20), out.second))
    return false;
  out.value = GetU32(bytes + 16);
  out.rgb[0] = bytes[28];
  out.rgb[1] = bytes[29];
  out.rgb[2] = bytes[30];
  out.timeMs = u64(GetU32(bytes + 32)) | u64(GetU32(bytes + 36)) << 32;
  return true;
}

namespace {

using qot::HashStringNS;

constexpr u32 kMaxDepth = 32;

// Ids come back in lower case: names and kinds compare without regard to case.
bool SameWord(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The "mytype" of a remote-form marker table {"ParamsAux": {"mytype": kind, ...}}; empty otherwise.
const CPropTable* MarkerOf(const CPropTable& table, std::string& kind) {
  kind.clear();
  const CPropTable* aux = table.HasBody() ? table.FindValue<CPropTable>(HashStringNS("ParamsAux")) : nullptr;
  const HashStringNS* type = aux && aux->HasBody() ? aux->FindValue<HashStringNS>(HashStringNS("mytype")) : nullptr;
  if (!type) return nullptr;
  kind = type->c_str();
  return aux;
}

void AddObject(const CPropTable& aux, const std::string& name, std::vector<TBoundObject>& objects) {
  const int* handle = aux.FindValue<int>(HashStringNS("ObjPtr"));
  const unsigned int* type = aux.FindValue<unsigned int>(HashStringNS("ObjType"));
  if (!handle || !type || *handle == 0 || objects.size() >= kMaxBoundObjects) return;
  for (const TBoundObject& known : objects)
    if (known.handle == *handle) return;
  TBoundObject object;
  object.handle = *handle;
  object.type = *type;
  object.name = name;
  objects.push_back(object);
}

void Walk(const CPropTable& table, const std::string& path, std::vector<TBoundObject>& objects, u32 depth);

// A nested table met under `entry` of the table at `path`.
void WalkNested(const CPropTable& nested, const std::string& path, const char* entry, std::vector<TBoundObject>& objects,
                u32 depth) {
  if (!nested.HasBody() || depth > kMaxDepth) return;
  std::string kind;
  if (const CPropTable* aux = MarkerOf(nested, kind)) {
    if (SameWord(kind, "qotBindedObj")) {
      const bool value = strcasecmp(entry, "Value") == 0;
      AddObject(*aux, value ? path : path + "/" + entry, objects);
    }
    return;
  }
  const HashStringNS* id = nested.FindValue<HashStringNS>(HashStringNS("AttachId"));
  const std::string inner = id && !id->IsEmpty() ? (path.empty() ? std::string(id->c_str()) : path + "::" + id->c_str()) : path;
  Walk(nested, inner, objects, depth + 1);
}

void Walk(const CPropTable& table, const std::string& path, std::vector<TBoundObject>& objects, u32 depth) {
  if (!table.HasBody() || depth > kMaxDepth) return;
  for (u32 i = 0; i < table.Size(); ++i) {
    const char* entry = table.GetName(i).c_str();
    if (const CPropTable* nested = table.GetValue<CPropTable>(i)) {
      WalkNested(*nested, path, entry, objects, depth);
    } else if (const dtl::vector<CPropTable>* list = table.GetValue<dtl::vector<CPropTable>>(i)) {
      for (const CPropTable& each : *list) WalkNested(each, path, entry, objects, depth);
    }
  }
}

// The whole text as a number of the kind; false when anything is left over or it is out of range.
bool ReadWhole(const std::string& text, long long low, long long high, long long& out) {
  if (text.empty() || IsBlank(text[0])) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno || *end || value < low || value > high) return false;
  out = value;
  return true;
}

std::string Describe(const CPropTable& table, u32 i, std::string& kind, bool& settable) {
  char text[64];
  settable = true;
  if (const bool* b = table.GetValue<bool>(i)) {
    kind = "bool";
    return *b ? "true" : "false";
  }
  if (const int* v = table.GetValue<int>(i)) {
    kind = "int";
    std::snprintf(text, sizeof text, "%d", *v);
    return text;
  }
  if (const unsigned int* v = table.GetValue<unsigned int>(i)) {
    kind = "unsigned";
    std::snprintf(text, sizeof text, "%u", *v);
    return text;
  }
  if (const float* v = table.GetValue<float>(i)) {
    kind = "float";
    std::snprintf(text, sizeof text, "%g", double(*v));
    return text;
  }
  if (const HashStringNS* v = table.GetValue<HashStringNS>(i)) {
    kind = "text";
    return std::string("\"") + v->c_str() + "\"";
  }
  settable = false;
  if (const CPropTable* nested = table.GetValue<CPropTable>(i)) {
    std::string marker;
    const CPropTable* aux = MarkerOf(*nested, marker);
    if (aux && SameWord(marker, "qotBindedObj")) {
      kind = "object";
      const int* handle = aux->FindValue<int>(HashStringNS("ObjPtr"));
      std::snprintf(text, sizeof text, "#%d", handle ? *handle : 0);
      return text;
    }
    kind = aux ? marker : "table";
    std::snprintf(text, sizeof text, "(%u entries)", nested->Size());
    return text;
  }
  kind = "other";
  return "(not shown)";
}

}  // namespace

void FindBoundObjects(const CPropTable& message, std::vector<TBoundObject>& objects) {
  if (!message.HasBody()) return;
  if (const CPropTable* root = message.FindValue<CPropTable>(HashStringNS("FileSystemRoot"))) {
    std::string kind;
    if (const CPropTable* aux = MarkerOf(*root, kind))
      if (SameWord(kind, "qotBindedObj")) AddObject(*aux, "FileSystemRoot", objects);
  }
  const HashStringNS* id = message.FindValue<HashStringNS>(HashStringNS("Id"));
  const CPropTable* attach = message.FindValue<CPropTable>(HashStringNS("Attach"));
  if (!id || !attach || !attach->HasBody()) return;
  std::string kind;
  if (const CPropTable* aux = MarkerOf(*attach, kind)) {
    if (SameWord(kind, "qotBindedObj")) AddObject(*aux, id->c_str(), objects);
    return;
  }
  Walk(*attach, id->c_str(), objects, 2);
}

bool FindBoundObject(const std::vector<TBoundObject>& objects, const std::string& word, TBoundObject& out,
                     std::string& error) {
  const std::string number = !word.empty() && word[0] == '#' ? word.substr(1) : word;
  long long handle = 0;
  if (ReadWhole(number, 1, 0x7FFFFFFF, handle)) {
    for (const TBoundObject& object : objects)
      if (object.handle == handle) {
        out = object;
        return true;
      }
    error = "no bound object #" + number + " (-objects lists them)";
    return false;
  }
  u32 found = 0;
  for (const TBoundObject& object : objects) {
    const size_t cut = object.name.rfind("::");
    const std::string last = cut == std::string::npos ? object.name : object.name.substr(cut + 2);
    if (SameWord(object.name, word) || SameWord(last, word)) {
      out = object;
      ++found;
    }
  }
  if (found == 1) return true;
  error = found ? "\"" + word + "\" names several bound objects: give its number (-objects lists them)"
                : "no bound object \"" + word + "\" (-objects lists them)";
  return false;
}

bool ListProperties(const CPropTable& answer, std::vector<TPropertyLine>& lines) {
  lines.clear();
  const CPropTable* properties = answer.HasBody() ? answer.FindValue<CPropTable>(HashStringNS("Properties")) : nullptr;
  if (!properties) return false;
  for (u32 i = 0; i < properties->Size(); ++i) {
    TPropertyLine line;
    line.name = properties->GetName(i).c_str();
    line.value = Describe(*properties, i, line.kind, line.settable);
    lines.push_back(line);
  }
  return true;
}

CPropTable BuildPropertiesRequest(const TBoundObject& object) {
  CPropTable request;
  request.CreateBody();
  request.Add<int>(HashStringNS("ObjPtr"), object.handle);
  request.Add<unsigned int>(HashStringNS("ObjType"), object.type);
  return request;
}

bool BuildSetRequest(const TBoundObject& object, const CPropTable& answer, const std::string& property,
                     const std::string& text, CPropTable& request, std::string& asked, std::string& error) {
  std::vector<TPropertyLine> lines;
  if (!ListProperties(answer, lines)) {
    error = "the game did not list the object's properties";
    return false;
  }
  const CPropTable& properties = *answer.FindValue<CPropTable>(HashStringNS("Properties"));
  int at = -1;
  for (u32 i = 0; i < lines.size(); ++i)
    if (SameWord(lines[i].name, property)) at = int(i);
  if (at < 0) {
    std::string names;
    for (const TPropertyLine& line : lines) names += (names.empty() ? "" : ", ") + line.name;
    error = "no property \"" + property + "\" on " + object.name + " (its properties: " +
            (names.empty() ? std::string("none") : names) + ")";
    return false;
  }
  const TPropertyLine& line = lines[u32(at)];
  if (!line.settable) {
    error = "the property \"" + line.name + "\" is of kind " + line.kind + ", which the console tool does not set";
    return false;
  }
  CPropTable values;
  values.CreateBody();
  const HashStringNS name = properties.GetName(u32(at));
  char shown[64];
  long long whole = 0;
  if (line.kind == "bool") {
    const bool yes = SameWord(text, "true") || text == "1";
    if (!yes && !SameWord(text, "false") && text != "0") {
      error = "\"" + text + "\" is not a value of the bool property \"" + line.name + "\" (true or false)";
      return false;
    }
    values.Add<bool>(name, yes);
    asked = yes ? "true" : "false";
  } else if (line.kind == "int") {
    if (!ReadWhole(text, -2147483648LL, 2147483647LL, whole)) {
      error = "\"" + text + "\" is not a value of the int property \"" + line.name + "\" (a whole number)";
      return false;
    }
    values.Add<int>(name, int(whole));
    std::snprintf(shown, sizeof shown, "%d", int(whole));
    asked = shown;
  } else if (line.kind == "unsigned") {
    if (!ReadWhole(text, 0, 4294967295LL, whole)) {
      error = "\"" + text + "\" is not a value of the unsigned property \"" + line.name + "\" (a whole number from 0)";
      return false;
    }
    values.Add<unsigned int>(name, unsigned(whole));
    std::snprintf(shown, sizeof shown, "%u", unsigned(whole));
    asked = shown;
  } else if (line.kind == "float") {
    errno = 0;
    char* end = nullptr;
    const float value = text.empty() || IsBlank(text[0]) ? NAN : std::strtof(text.c_str(), &end);
    if (!std::isfinite(value) || errno || !end || *end) {
      error = "\"" + text + "\" is not a value of the float property \"" + line.name + "\" (a finite number)";
      return false;
    }
    values.Add<float>(name, value);
    std::snprintf(shown, sizeof shown, "%g", double(value));
    asked = shown;
  } else {
    if (text.size() > 1024) {
      error = "the text for \"" + line.name + "\" is longer than 1,024 characters";
      return false;
    }
    values.Add<HashStringNS>(name, HashStringNS(text.c_str()));
    asked = "\"" + text + "\"";
  }
  request = BuildPropertiesRequest(object);
  request.Add<CPropTable>(HashStringNS("Properties"), values);
  return true;
}

}  // namespace qoz::dbgtool
