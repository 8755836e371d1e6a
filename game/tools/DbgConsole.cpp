#include "DbgConsole.h"

#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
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

}  // namespace qoz::dbgtool
