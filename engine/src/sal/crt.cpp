// Text, memory and formatting functions over the C library.
#include "sal/crt.h"

#include <locale.h>
#include <malloc.h>
#include <strings.h>
#include <sys/mman.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qoz::sal {

char* StrCopy(char* dst, s32 capacity, const char* src, s32 length) {
  if (!dst || !src) return nullptr;
  if (length < 0) {
    size_t whole = std::strlen(src) + 1;
    if (whole > size_t(INT32_MAX)) return nullptr;
    length = s32(whole);
  }
  if (length > capacity) return nullptr;
  std::strncpy(dst, src, size_t(length));
  return dst;
}

char* StrCat(char* dst, s32 capacity, const char* src, s32 length) {
  if (!dst || !src || capacity <= 0) return nullptr;
  // A buffer without a terminator inside its capacity has no room to append to.
  size_t used = strnlen(dst, size_t(capacity));
  if (used >= size_t(capacity)) return nullptr;
  size_t added = std::strlen(src);
  if (length >= 0 && size_t(length) < added) added = size_t(length);
  // Counting the terminator separately keeps an explicit length from overrunning by one byte.
  if (used + added + 1 > size_t(capacity)) return nullptr;
  std::memcpy(dst + used, src, added);
  dst[used + added] = '\0';
  return dst;
}

u32 StrLen(const char* text) { return text ? u32(std::strlen(text)) : 0; }

namespace {
int CompareNulls(const char* a, const char* b) { return (a ? 1 : 0) - (b ? 1 : 0); }
}  // namespace

int StrCmp(const char* a, const char* b, s32 length) {
  if (!a || !b) return CompareNulls(a, b);
  return length < 0 ? std::strcmp(a, b) : std::strncmp(a, b, size_t(length));
}

int StrICmp(const char* a, const char* b, s32 length) {
  if (!a || !b) return CompareNulls(a, b);
  return length < 0 ? strcasecmp(a, b) : strncasecmp(a, b, size_t(length));
}

char* StrUpr(char* text) {
  if (!text) return text;
  for (char* p = text; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
  return text;
}

char* StrLwr(char* text) {
  if (!text) return text;
  for (char* p = text; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}

int ToUpper(int c) { return (c >= 0 && c <= UCHAR_MAX) ? std::toupper(c) : c; }
int ToLower(int c) { return (c >= 0 && c <= UCHAR_MAX) ? std::tolower(c) : c; }

const char* StrStr(const char* text, const char* pattern) {
  return (text && pattern) ? std::strstr(text, pattern) : nullptr;
}
char* StrStr(char* text, const char* pattern) { return (text && pattern) ? std::strstr(text, pattern) : nullptr; }
const char* StrChr(const char* text, int c) { return text ? std::strchr(text, c) : nullptr; }
char* StrChr(char* text, int c) { return text ? std::strchr(text, c) : nullptr; }

void* MemSet(void* block, int value, size_t n) { return n ? std::memset(block, value, n) : block; }
void* MemCopy(void* dst, const void* src, size_t n) { return n ? std::memcpy(dst, src, n) : dst; }
void* MemMove(void* dst, const void* src, size_t n) { return n ? std::memmove(dst, src, n) : dst; }
int MemCmp(const void* a, const void* b, size_t n) { return n ? std::memcmp(a, b, n) : 0; }

// atoi and atoll leave overflow undefined; strtoll saturates and stops at the first non-digit.
s32 AtoI(const char* text) {
  if (!text) return 0;
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return s32(v);
}

s64 AtoI64(const char* text) { return text ? s64(std::strtoll(text, nullptr, 10)) : 0; }

float AtoF(const char* text) {
  if (!text) return 0.0f;
  // Data files write "." as the decimal mark; a user locale must not change how they read.
  static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
  double v = cLocale ? strtod_l(text, nullptr, cLocale) : std::strtod(text, nullptr);
  return float(v);
}

int VSPrintf(char* buffer, s32 size, const char* format, va_list args) {
  if (!format) {
    if (buffer && size > 0) buffer[0] = '\0';
    return -1;
  }
  if (!buffer || size <= 0) return std::vsnprintf(nullptr, 0, format, args);
  return std::vsnprintf(buffer, size_t(size), format, args);
}

int SPrintf(char* buffer, s32 size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = VSPrintf(buffer, size, format, args);
  va_end(args);
  return n;
}

char* Int64ToStrBuf(char* buffer, s32 size, s64 value) {
  SPrintf(buffer, size, "%lld", static_cast<long long>(value));
  return buffer;
}

const char* Int64ToStr(s64 value) {
  static char text[512];
  return Int64ToStrBuf(text, s32(sizeof(text)), value);
}

void PrintLine(const char* text) {
  std::fputs(text ? text : "", stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void* Alloc(size_t size) { return std::malloc(size); }
void* Realloc(void* block, size_t size) { return std::realloc(block, size); }
void Free(void* block) { std::free(block); }
size_t BlockSize(void* block) { return block ? malloc_usable_size(block) : 0; }

void AdviseLargePages(void* block, size_t size) {
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(kLargePage - 1);
  if (block && to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void* AllocAligned(size_t size, size_t alignment, size_t offset) {
  if (alignment == 0) alignment = 1;
  if (alignment & (alignment - 1)) return nullptr;
  // Room for the pointer-sized back link in front of p plus up to alignment - 1 bytes of shift.
  const size_t slack = alignment + offset + sizeof(void*);
  if (size > SIZE_MAX - slack) return nullptr;
  void* raw = std::malloc(size + slack);
  if (!raw) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + offset;
  const uintptr_t aligned = (first + alignment - 1) & ~uintptr_t(alignment - 1);
  auto* p = reinterpret_cast<unsigned char*>(aligned - offset);
  // p + offset is aligned, p itself need not be: the back link is copied, not stored through a cast.
  std::memcpy(p - sizeof(void*), &raw, sizeof(void*));
  return p;
}

void FreeAligned(void* block) {
  if (!block) return;
  void* raw;
  std::memcpy(&raw, static_cast<unsigned char*>(block) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

}  // namespace qoz::sal
