#pragma once
// A fixed-point number: a signed integer of type S holding the value times 2^F. Animation samples
// are stored this way ("RawFixedSample"): TFixedPoint<12, int> for positions (range about
// +-524288, step 1/4096) and TFixedPoint<14, short> for quaternion components (range [-2, 2),
// step 1/16384). No offset is added. In files the raw integer is little-endian.
#include <cstring>
#include <type_traits>

namespace qoz::numeric {

template <unsigned F, class S>
struct TFixedPoint {
  static_assert(std::is_integral_v<S> && std::is_signed_v<S>, "the raw value is a signed integer");
  static_assert(F < sizeof(S) * 8, "the fraction fits the integer");
  static constexpr unsigned kFractionBits = F;
  static constexpr float kScale = 1.0f / float(1ull << F);

  S raw{};

  TFixedPoint() = default;
  static constexpr TFixedPoint FromRaw(S value) {
    TFixedPoint f;
    f.raw = value;
    return f;
  }
  constexpr float ToFloat() const { return float(raw) * kScale; }
  // Reads the little-endian raw integer at p (any alignment).
  static TFixedPoint ReadLE(const void* p) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    using U = std::make_unsigned_t<S>;
    U u = 0;
    for (unsigned i = 0; i < sizeof(S); ++i) u = U(u | (U(b[i]) << (8 * i)));
    S s;
    std::memcpy(&s, &u, sizeof(s));
    return FromRaw(s);
  }
  bool operator==(const TFixedPoint& o) const { return raw == o.raw; }
  bool operator!=(const TFixedPoint& o) const { return raw != o.raw; }
};

}  // namespace qoz::numeric
