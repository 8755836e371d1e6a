// Text forms of values.
#include "qot/dtl/TToStr.h"

#include <cstring>

#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"
#include "sal/crt.h"

namespace qoz::dtl {

const char kToStrNotSpecialized[] = "qoz::dtl::TToStr not specialized for this type.";

char* ToStrCopy(char* buffer, int size, const char* text) {
  if (!buffer || !text || size <= 0) return nullptr;
  return sal::StrCopy(buffer, size, text);
}

char* ToStrFormat(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  sal::VSPrintf(buffer, size, format, args);
  va_end(args);
  return buffer;
}

char* ToStrBracketed(char* buffer, int size, u32 count, const void* data, TToStrItem item) {
  char work[1000];
  char text[512];
  size_t used = 0;
  auto put = [&](const char* piece) {
    const size_t n = std::strlen(piece);
    if (used + n + 1 > sizeof(work)) return;  // only whole pieces go in; a later, shorter one may
    std::memcpy(work + used, piece, n);
    used += n;
  };
  put("[ ");
  for (u32 i = 0; i < count; ++i) {
    text[0] = '\0';
    item(text, sizeof(text), data, i);
    put(text);
  }
  put(" ]");
  work[used] = '\0';
  ToStrCopy(buffer, size, work);
  return buffer;
}

char* TToStr<qotNetInt64>::ToStr(char* buffer, int size, const qotNetInt64& v) {
  return qot::NetInt64ToStr(buffer, size, v);
}

namespace {
template <class TMgr>
char* HashStringText(char* buffer, int size, const qot::HashString<TMgr>& v) {
  ToStrCopy(buffer, size, v.GetItem() ? v.GetText() : "");
  return buffer;
}
}  // namespace

char* TToStr<qot::HashString<qot::CHStrMgrNS>>::ToStr(char* buffer, int size,
                                                       const qot::HashString<qot::CHStrMgrNS>& v) {
  return HashStringText(buffer, size, v);
}
char* TToStr<qot::HashString<qot::CHStrMgrCS>>::ToStr(char* buffer, int size,
                                                       const qot::HashString<qot::CHStrMgrCS>& v) {
  return HashStringText(buffer, size, v);
}

namespace {
void ItemHashNS(char* out, int outSize, const void* data, u32 i) {
  ToStrFormat(out, outSize, "%s ", static_cast<const qot::HashStringNS*>(data)[i].GetText());
}
template <class Id>
void ItemId(char* out, int outSize, const void* data, u32 i) {
  char decimal[512];
  static_cast<const Id*>(data)[i].ToStr(decimal, sizeof(decimal));
  ToStrFormat(out, outSize, "%s ", decimal);
}
}  // namespace

char* TToStr<vector<qot::HashStringNS>>::ToStr(char* buffer, int size, const vector<qot::HashStringNS>& v) {
  return ToStrBracketed(buffer, size, v.size(), v.data(), &ItemHashNS);
}
char* TToStr<vector<qotNetInt64>>::ToStr(char* buffer, int size, const vector<qotNetInt64>& v) {
  return ToStrBracketed(buffer, size, v.size(), v.data(), &ItemId<qotNetInt64>);
}
char* TToStr<vector<qotBindingUnicId>>::ToStr(char* buffer, int size, const vector<qotBindingUnicId>& v) {
  return ToStrBracketed(buffer, size, v.size(), v.data(), &ItemId<qotBindingUnicId>);
}

}  // namespace qoz::dtl
