#include "gal/CProgramDesc.h"

#include <cstring>

#include "res/EType.h"
#include "res/resLock.h"
#include "sal/crt.h"
#include "sal/render_names.h"

namespace qoz::gal {

namespace {

const qot::HashStringConst kProperties("Properties");
const qot::HashStringConst kVariations("Variations");
const qot::HashStringConst kVS("VS");
const qot::HashStringConst kFS("FS");
const qot::HashStringConst kStreams("Streams");

// The bytes of a source cell: a string with its terminating zero, or a binary array as it stands.
bool SourceBytes(const resLock& cell, const char*& text, u32& length) {
  text = nullptr;
  length = 0;
  if (!cell.IsValid()) return false;
  if (cell.GetType() == res::TYPE_STRING) {
    text = cell.GetString();
    if (!text || !*text) return false;
    length = static_cast<u32>(std::strlen(text)) + 1;
    return true;
  }
  if (cell.cell->IsBinArray()) {
    text = reinterpret_cast<const char*>(cell.GetBinPtr());
    const u64 bytes = u64(cell.cell->GetWidth()) * cell.GetSize();
    if (!text || bytes == 0 || bytes > 0x7FFFFFFFu) return false;
    length = static_cast<u32>(bytes);
    return true;
  }
  return false;
}

// Variation names are ids, and ids are interned without regard to case keeping the first spelling
// met ("alphatest" may read back as "AlphaTest"): the words are found the same way.
bool ContainsWord(const char* name, const char* word) {
  const size_t length = std::strlen(word);
  for (const char* p = name; *p; ++p)
    if (sal::StrICmp(p, word, s32(length)) == 0) return true;
  return false;
}

void CopyText(dtl::vector<char>& out, const char* text, u32 length) {
  out.clear();
  if (!text || !out.resize(length + 1, '\0')) return;
  std::memcpy(out.data(), text, length);
}

}  // namespace

TInternalVariation VariationKeyFromName(const char* name) {
  if (!name) return 0;
  u32 key = 0;
  if (ContainsWord(name, "o2w")) key = Variation::kObj2World;
  else if (ContainsWord(name, "rigid")) key = Variation::kRigid;
  else if (ContainsWord(name, "skinning")) key = Variation::kSkinning;
  if (ContainsWord(name, "alphatest")) key |= Variation::kAlphaTest;
  return key;
}

u32 GetDefaultTextureIndex(const qot::HashStringNS& name) {
  static const qot::HashStringConst names[7] = {
      qot::HashStringConst("None"),   qot::HashStringConst("Error"),   qot::HashStringConst("White"),
      qot::HashStringConst("Black"),  qot::HashStringConst("Normal"),  qot::HashStringConst("Checker"),
      qot::HashStringConst("ColoredMipmap")};
  for (u32 i = 0; i < 7; ++i)
    if (name == names[i]) return i;
  return 1;
}

CProgramDesc::CVariationDesc::CVariationDesc(const char* pixel, u32 pixelLength, const char* vertex, u32 vertexLength,
                                             u32 attributeMask)
    : mPixelLength(pixelLength), mVertexLength(vertexLength), mAttributeMask(attributeMask) {
  CopyText(mPixelSource, pixel, pixelLength);
  CopyText(mVertexSource, vertex, vertexLength);
  if (mPixelSource.size() != pixelLength + 1) mPixelLength = 0;
  if (mVertexSource.size() != vertexLength + 1) mVertexLength = 0;
}

bool CProgramDesc::TNameLess::operator()(const qot::HashStringCS& a, const qot::HashStringCS& b) const {
  return std::strcmp(a.GetText(), b.GetText()) < 0;
}

void CProgramDesc::AddName(const qot::HashStringCS& name) { mNames.insert(name); }

bool CProgramDesc::AddVariation(TInternalVariation key, const CVariationDesc& variation) {
  if (mVariations.find(key)) return false;
  return mVariations.push_back(key, variation) != nullptr;
}

const CProgramDesc::CVariationDesc* CProgramDesc::FindVariation(TInternalVariation key) const {
  if (mVariations.size() == 1) return &mVariations[0].value;
  return mVariations.find_value(key);
}

bool CProgramDesc::LoadDescription(const resLock& description) {
  const resLock properties = description.DictFind(kProperties);
  for (u32 i = 0; i < properties.GetSize(); ++i) AddName(qot::HashStringCS(properties.Item(i).AsString("")));
  const resLock variations = description.DictFind(kVariations);
  if (!variations.IsValid()) return false;
  for (u32 i = 0; i < variations.GetSize(); ++i) {
    const resLock entry = variations.DictVal(i);
    const char* pixel;
    const char* vertex;
    u32 pixelLength, vertexLength;
    const resLock streams = entry.DictFind(kStreams);
    if (!SourceBytes(entry.DictFind(kFS), pixel, pixelLength) || !SourceBytes(entry.DictFind(kVS), vertex, vertexLength) ||
        !streams.IsValid())
      return false;
    u32 mask = 0;
    for (u32 s = 0; s < streams.GetSize(); ++s) {
      const u32 stream = sal::VertexAttributeFromVarName(streams.Item(s).AsString(""));
      if (stream < 32) mask |= 1u << stream;
    }
    const TInternalVariation key = VariationKeyFromName(variations.DictKey(i).AsId(qot::HashStringNS()).GetText());
    if (mVariations.find(key)) continue;
    AddVariation(key, CVariationDesc(pixel, pixelLength, vertex, vertexLength, mask));
  }
  return true;
}

}  // namespace qoz::gal
