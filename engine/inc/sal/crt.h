#pragma once
// The C library behind engine names. Capacities are counted in bytes, terminator included, and a
// text that does not fit is refused rather than cut (StrCopy, StrCat) or cut and always
// terminated (SPrintf, VSPrintf); nothing here writes past a capacity.
#include <cstdarg>
#include <cstddef>

#include "sal/types.h"

namespace qoz::sal {

// length -1 (any negative): the whole source with its terminator. When length exceeds the
// capacity nothing is copied and null is returned; otherwise exactly length bytes are copied
// with strncpy rules (zero-padded past a shorter source, no terminator added after a longer one).
char* StrCopy(char* dst, s32 capacity, const char* src, s32 length = -1);
// Appends at most length characters (negative: all of them) and a terminator, only when the
// buffer's text, the appended characters and the terminator fit in the capacity; otherwise the
// buffer is left as it was and null is returned. A later, shorter text may still fit.
char* StrCat(char* dst, s32 capacity, const char* src, s32 length = -1);

u32 StrLen(const char* text);
// length below 0 compares whole texts, otherwise at most the first length characters; 0 when
// equal. A null text sorts before every other text and equals another null.
int StrCmp(const char* a, const char* b, s32 length = -1);
int StrICmp(const char* a, const char* b, s32 length = -1);
char* StrUpr(char* text);
char* StrLwr(char* text);
int ToUpper(int c);
int ToLower(int c);
const char* StrStr(const char* text, const char* pattern);
char* StrStr(char* text, const char* pattern);
const char* StrChr(const char* text, int c);
char* StrChr(char* text, int c);

void* MemSet(void* block, int value, size_t n);
void* MemCopy(void* dst, const void* src, size_t n);
void* MemMove(void* dst, const void* src, size_t n);
int MemCmp(const void* a, const void* b, size_t n);

// Decimal text to number: leading white space and sign, then digits; 0 when there are none.
// Values beyond the type's range saturate; "." is the decimal mark whatever the locale.
s32 AtoI(const char* text);
s64 AtoI64(const char* text);
float AtoF(const char* text);

// vsnprintf into the buffer: at most size - 1 characters and a terminator (nothing written when
// size is 0 or below); returns the length the whole text would have, or -1 on a format error.
int SPrintf(char* buffer, s32 size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VSPrintf(char* buffer, s32 size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
char* Int64ToStrBuf(char* buffer, s32 size, s64 value);
// Into a static 512-byte buffer that the next call overwrites.
const char* Int64ToStr(s64 value);
// The text and a line feed to standard output, flushed.
void PrintLine(const char* text);

// The platform heap.
void* Alloc(size_t size);
void* Realloc(void* block, size_t size);
void Free(void* block);
inline void* Malloc(size_t size) { return Alloc(size); }
// The bytes usable in a block of the platform heap: at least what was asked for; 0 for null.
size_t BlockSize(void* block);

// Asks for the whole 2 MiB pages inside [block, block + size) to be backed by large pages, where the
// system offers them: a big table read at random then costs far fewer address-translation misses.
// Only a hint; call it before the pages are first touched.
void AdviseLargePages(void* block, size_t size);

// A block of size bytes at p where p + offset is a multiple of alignment (a power of two); the
// raw block's address sits in the pointer-sized word just before p. Null when the heap refuses
// or the alignment is not a power of two.
void* AllocAligned(size_t size, size_t alignment, size_t offset);
// Null is ignored.
void FreeAligned(void* block);
inline void* AlignedAlloc(size_t size, size_t alignment, size_t offset) { return AllocAligned(size, alignment, offset); }
inline void AlignedFree(void* block) { FreeAligned(block); }

}  // namespace qoz::sal
