// The ops in use behind TDnsSdOps, and the TXT record codec.
#include <stdio.h>

#include "qot/mem/CreateObjects.h"
#include "com/zeroconf/CMDnsResponder.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "res/ResDump.h"
#include "res/resLock.h"

namespace qoz::sal {

namespace {
const TDnsSdOps* gOps = nullptr;
}  // namespace

const TDnsSdOps& GetSystemDnsSdOps() { return GetMDnsDnsSdOps(); }

const TDnsSdOps* SetDnsSdOps(const TDnsSdOps* ops) {
  const TDnsSdOps* old = &GetDnsSdOps();
  gOps = ops;
  return old;
}

const TDnsSdOps& GetDnsSdOps() { return gOps ? *gOps : GetMDnsDnsSdOps(); }

// ---------------------------------------------------------------------------------------------
// TXT records

bool TTxtRecord::Add(const char* key, const u8* value, u32 length) {
  u32 keyLength = 0;
  while (key[keyLength]) ++keyLength;
  const u32 entry = keyLength + 1 + length;
  if (entry > 255 || mBytes.size() + 1 + entry > 65535) return false;
  mBytes.push_back(u8(entry));
  for (u32 i = 0; i < keyLength; ++i) mBytes.push_back(u8(key[i]));
  mBytes.push_back(u8('='));
  for (u32 i = 0; i < length; ++i) mBytes.push_back(value[i]);
  return true;
}

bool BuildUserDataTxt(const u8* text, u32 length, TTxtRecord& out) {
  out.mBytes.clear();
  char key[32];
  for (u32 offset = 0, index = 0; offset < length; offset += kUserDataChunk, ++index) {
    const u32 n = length - offset < kUserDataChunk ? length - offset : kUserDataChunk;
    snprintf(key, sizeof(key), "userdata_%u", index);
    if (!out.Add(key, text + offset, n)) return false;
  }
  return true;
}

bool BuildUserDataTxt(CPropTable& table, TTxtRecord& out) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (!CPropTable::SaveToRes(root, table, nullptr, nullptr)) return false;
  qot::CDynamicMemOutputStream stream(1000);
  res::DumpEditRes(root, &stream);
  const u8 end = 0;
  if (stream.Write(&end, 1) != 1) return false;
  return BuildUserDataTxt(stream.mData, stream.mSize, out);
}

bool FindTxtValue(const u8* txt, u32 length, const char* key, const u8** value, u32* valueLength) {
  if (!txt || !key) return false;
  u32 keyLength = 0;
  while (key[keyLength]) ++keyLength;
  for (u32 at = 0; at < length;) {
    const u32 entry = txt[at];
    const u8* bytes = txt + at + 1;
    // An entry that claims more than is there ends the record.
    if (entry > length - at - 1) return false;
    u32 equals = 0;
    while (equals < entry && bytes[equals] != '=') ++equals;
    bool same = equals == keyLength;
    for (u32 i = 0; same && i < keyLength; ++i) {
      char a = char(bytes[i]), b = key[i];
      if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
      same = a == b;
    }
    if (same) {
      *value = equals < entry ? bytes + equals + 1 : bytes + entry;
      *valueLength = equals < entry ? entry - equals - 1 : 0;
      return true;
    }
    at += 1 + entry;
  }
  return false;
}

bool GatherUserDataText(const u8* txt, u32 length, char* text, u32 capacity) {
  if (!text || capacity == 0) return false;
  const u32 room = capacity - 1 < kUserDataMaxText ? capacity - 1 : kUserDataMaxText;
  u32 size = 0;
  bool found = false;
  char key[32];
  for (u32 index = 0; index < kUserDataMaxKeys; ++index) {
    snprintf(key, sizeof(key), "userdata_%u", index);
    const u8* value = nullptr;
    u32 n = 0;
    if (!FindTxtValue(txt, length, key, &value, &n)) break;
    found = true;
    // A chunk that would not fit is left out; the parse covers what was gathered.
    if (n > room - size) continue;
    for (u32 i = 0; i < n; ++i) text[size + i] = char(value[i]);
    size += n;
  }
  text[size] = 0;
  return found;
}

bool ReadUserDataTxt(const u8* txt, u32 length, CPropTable& table) {
  char text[kUserDataMaxText + 1];
  if (!GatherUserDataText(txt, length, text, sizeof(text))) return false;
  u32 n = 0;
  while (text[n]) ++n;
  if (n == 0) return false;
  qot::CMemInputStream stream(text, n);
  res::EditRes tree;
  if (!res::ParseTextToEditRes(&stream, tree)) return false;
  res::CRes flat;
  if (!res::EditRes::ToRes(tree, flat)) return false;
  CPropTable loaded;
  const resLock root(&flat);
  if (root.GetType() != res::TYPE_DICT || !CPropTable::LoadFromResWithin(loaded, root, n)) return false;
  CPropTable::Merge(table, loaded);
  return true;
}

}  // namespace qoz::sal
