#pragma once
// Fixed-width integer names used across the engine. The platform layer owns them because it sits
// under everything else; the runtime re-exports them through qot/types.h.
#include <cstddef>
#include <cstdint>

namespace qoz {
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;
}  // namespace qoz
