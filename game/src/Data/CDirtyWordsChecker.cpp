#include "Data/CDirtyWordsChecker.h"

#include "Data/CTarvockFileRegistry.h"
#include "qot/io/CFileSystem.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz {

namespace {

const IFontGlyphs* gFont = nullptr;
const qot::HashStringConst kModuleName("CDirtyWordsChecker");
constexpr u32 kDictionaryEntry = 27;
constexpr u32 kQuestionMark = 63;

// The text lower-cased byte by byte into a buffer of kMaxTextBytes + 1; false when it is longer.
bool LowerCopy(const char* text, u32 length, char (&out)[CDirtyWordsChecker::kMaxTextBytes + 1]) {
  if (length > CDirtyWordsChecker::kMaxTextBytes) return false;
  for (u32 i = 0; i < length; ++i) out[i] = char(sal::ToLower(static_cast<unsigned char>(text[i])));
  out[length] = '\0';
  return true;
}

// One character from p (before end); a byte that starts no sequence, or a sequence cut by the end of
// the text, reads as the question mark and takes one byte.
u32 DecodeUtf8(const u8*& p, const u8* end) {
  const u8 lead = *p;
  u32 extra = 0;
  u32 code = 0;
  if (lead < 0x80) {
    ++p;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) extra = 1, code = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0) extra = 2, code = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0) extra = 3, code = lead & 0x07;
  if (extra == 0 || u32(end - p) <= extra) {
    ++p;
    return kQuestionMark;
  }
  for (u32 i = 1; i <= extra; ++i) code = (code << 6) | (p[i] & 0x3F);
  p += extra + 1;
  return code;
}

bool HasDisplayableCharacter(const char* text, u32 length) {
  if (!gFont) return false;
  const u8* p = reinterpret_cast<const u8*>(text);
  const u8* end = p + length;
  while (p < end) {
    const u32 code = DecodeUtf8(p, end);
    if (code > 32 && gFont->HasGlyph(code)) return true;
  }
  return false;
}

}  // namespace

void SetWordFilterFont(const IFontGlyphs* font) { gFont = font; }

qot::HashStringNS CDirtyWordsChecker::GetName() { return kModuleName.Get(); }

bool CDirtyWordsChecker::LoadDictionary() {
  resFileId file;
  if (!game::CTarvockFileRegistry::Get()->GetFile(kDictionaryEntry, &file)) return false;
  const qot::io::CFileId fileId = file.GetFileId();
  if (!qot::io::FileExists(fileId)) return false;
  qot::IInputStream* stream = qot::io::OpenRead(fileId);
  if (!stream) return false;
  res::CRes resource;
  const bool read = res::LoadResStream(stream, resource);
  qot::io::CloseRead(stream);
  if (!read) return false;
  const resLock root(&resource);
  const resLock words = root.DictFind("words");
  if (!words.IsValid() || !words.cell->IsCellArray()) return false;

  for (u32 i = 0; i < words.GetSize(); ++i) {
    const resLock group = words.Item(i);
    if (!group.IsValid() || !group.cell->IsCellArray()) continue;
    if (mGroups.empty() || !mGroups.back().empty()) mGroups.push_back(TWords());
    if (mGroups.empty()) return false;
    for (u32 k = 0; k < group.GetSize(); ++k) {
      const qot::HashStringNS word = group.Item(k).AsId(qot::HashStringNS());
      char lower[kMaxTextBytes + 1];
      if (word.IsEmpty() || !LowerCopy(word.c_str(), word.GetLength(), lower)) continue;
      mGroups.back().push_back(dtl::basic_string<char>(lower));
    }
  }
  return true;
}

void CDirtyWordsChecker::UnloadDictionary() { mGroups.clear(); }

bool CDirtyWordsChecker::IsTextClean(const dtl::basic_string<char>& text) const {
  char lower[kMaxTextBytes + 1];
  // A text that cannot be checked whole is not let through unchecked.
  if (!LowerCopy(text.c_str(), text.size(), lower)) return false;
  if (!HasDisplayableCharacter(text.c_str(), text.size())) return false;
  for (const TWords& group : mGroups) {
    const char* from = lower;
    bool all = true;
    for (const dtl::basic_string<char>& word : group) {
      const char* found = sal::StrStr(from, word.c_str());
      if (!found) {
        all = false;
        break;
      }
      from = found + word.size();
    }
    if (all) return false;
  }
  return true;
}

}  // namespace qoz
