#include "gal/RenderStates.h"

#include <strings.h>

#include "res/resLock.h"

namespace qoz::gal {

namespace {

struct TNamedCode {
  const char* mName;
  s32 mCode;
};

constexpr TNamedCode kCompare[] = {{"Never", 0},   {"Less", 1},    {"Equal", 2},  {"NotEqual", 3},
                                   {"LEqual", 4},  {"Greater", 5}, {"GEqual", 6}, {"Always", 7}};
constexpr TNamedCode kStencilOps[] = {{"Keep", 0}, {"Zero", 1}, {"Replace", 2},   {"Incr", 3},
                                      {"Incr_Wrap", 4}, {"Decr", 5}, {"Decr_Wrap", 6}, {"Invert", 7}};
constexpr TNamedCode kBlend[] = {{"Modulate", 0}, {"Additive", 1}, {"Burn", 2}, {"None", 4}};
constexpr TNamedCode kCull[] = {{"Back", 0}, {"Front", 1}, {"None", 2}};

template <size_t N>
s32 Lookup(const TNamedCode (&table)[N], const char* name) {
  if (!name) return -1;
  for (const TNamedCode& entry : table)
    if (strcasecmp(entry.mName, name) == 0) return entry.mCode;
  return -1;
}


// Reads the key's name through the table into out; false only for a present key whose name is unknown.
template <size_t N>
bool ReadNamed(const resLock& block, const char* key, const TNamedCode (&table)[N], u32& out) {
  const resLock cell = block.DictFind(key);
  if (!cell.IsValid()) return true;
  // Only an id (or a string read as one) can name a value.
  if (cell.GetType() != res::TYPE_ID && cell.GetType() != res::TYPE_STRING) return false;
  const qot::HashStringNS id = cell.AsId(qot::HashStringNS());
  const s32 code = Lookup(table, id.GetText());
  if (code < 0) return false;
  out = static_cast<u32>(code);
  return true;
}

}  // namespace

s32 CompareFunctionFromName(const char* name) { return Lookup(kCompare, name); }
s32 StencilOperationFromName(const char* name) { return Lookup(kStencilOps, name); }
s32 BlendModeFromName(const char* name) { return Lookup(kBlend, name); }
s32 CullFaceFromName(const char* name) { return Lookup(kCull, name); }

int ReadStencilFace(const resLock& block, TStencilFace& face) {
  TStencilFace working;  // Func Always, operations Keep
  if (!ReadNamed(block, "Func", kCompare, working.mFunc)) return 0;
  if (!ReadNamed(block, "StencilFail", kStencilOps, working.mStencilFail)) return 0;
  if (!ReadNamed(block, "DepthFail", kStencilOps, working.mDepthFail)) return 0;
  if (!ReadNamed(block, "DepthPass", kStencilOps, working.mDepthPass)) return 0;
  face = working;
  return 1;
}

int ReadRenderStates(const resLock& block, TPixelMode& state) {
  TPixelMode working = state;
  if (!ReadNamed(block, "DepthFunc", kCompare, working.mDepthFunc)) return 0;
  if (!ReadNamed(block, "BlendMode", kBlend, working.mBlendMode)) return 0;
  if (!ReadNamed(block, "CullFace", kCull, working.mCullFace)) return 0;
  const resLock both = block.DictFind("StencilMode");
  if (both.IsValid()) {
    if (!ReadStencilFace(both, working.mStencilFront)) return 0;
    working.mStencilBack = working.mStencilFront;
  } else {
    const resLock front = block.DictFind("StencilFront");
    if (front.IsValid() && !ReadStencilFace(front, working.mStencilFront)) return 0;
    const resLock back = block.DictFind("StencilBack");
    if (back.IsValid() && !ReadStencilFace(back, working.mStencilBack)) return 0;
  }
  working.mAlphaTest = block.DictFind("AlphaTest").AsBool(working.mAlphaTest != 0) ? 1 : 0;
  working.mDepthWrite = block.DictFind("DepthWrite").AsBool(working.mDepthWrite != 0) ? 1 : 0;
  working.mStencilEnabled = block.DictFind("StencilEnabled").AsBool(working.mStencilEnabled != 0) ? 1 : 0;
  working.mColorWrite = block.DictFind("ColorWrite").AsBool(working.mColorWrite != 0) ? 1 : 0;
  state = working;
  return 1;
}

}  // namespace qoz::gal
