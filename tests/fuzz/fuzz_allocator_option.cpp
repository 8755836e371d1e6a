// The "-allocator" option comes from the command line: any text must yield a working allocator, and
// the strict check must answer with a terminated reason.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qot/mem/memory.h"

using namespace qoz;
using namespace qoz::qot::mem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterDefaultFactories(), true);
  (void)registered;
  const std::string option(reinterpret_cast<const char*>(data), size);

  const char* start = nullptr;
  u32 length = 0;
  if (GetParamValue(option.c_str(), "initial-size", start, length)) {
    const u32 bytes = ParseSize(start, length);
    // A real run may ask for gigabytes; the fuzzer's memory limit may not.
    if (bytes > (16u << 20)) return 0;
  }
  HasParam(option.c_str(), "no-fill-mem");
  char error[128];
  const char* className = nullptr;
  CheckAllocatorSpec(option.c_str(), error, sizeof error, &className);
  if (std::memchr(error, '\0', sizeof error) == nullptr) __builtin_trap();
  ParseSize(option.data(), static_cast<u32>(size));

  IAllocator* allocator = CreateAllocator(option.c_str());
  if (!allocator) __builtin_trap();
  void* blocks[8] = {};
  for (size_t i = 0; i < 8; ++i) {
    const u32 bytes = 1 + (i < size ? data[i] : 0) * 37u;
    blocks[i] = (i % 3 == 2) ? allocator->AllocArray(bytes, 4, nullptr) : allocator->Alloc(bytes, nullptr);
    if (!blocks[i]) __builtin_trap();
    std::memset(blocks[i], 0x5A, bytes);
  }
  blocks[0] = allocator->Realloc(blocks[0], 5000, nullptr);
  allocator->Check();
  for (size_t i = 0; i < 8; ++i) {
    if (i % 3 == 2)
      allocator->FreeArray(blocks[i], nullptr);
    else
      allocator->Free(blocks[i], nullptr);
  }
  delete allocator;
  return 0;
}
