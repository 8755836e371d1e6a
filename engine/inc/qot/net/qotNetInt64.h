#pragma once
// 64-bit ids kept as two 32-bit words, low then high: the network id that names connections,
// players and peers, and the binding id of bound objects, which has the same layout and operations
// but is a type of its own. All bits set is the invalid id, and the default.
#include "qot/types.h"

namespace qoz {

namespace qot {

template <class D>
struct TInt64Id {
  u32 mLow = 0xFFFFFFFFu;
  u32 mHigh = 0xFFFFFFFFu;

  TInt64Id() = default;
  explicit TInt64Id(long long value) : TInt64Id(static_cast<unsigned long long>(value)) {}
  explicit TInt64Id(unsigned long long value) : mLow(u32(value)), mHigh(u32(value >> 32)) {}

  u64 GetValue() const { return u64(mLow) | (u64(mHigh) << 32); }
  void Reset() { mLow = mHigh = 0xFFFFFFFFu; }
  bool IsValid() const { return (mLow & mHigh) != 0xFFFFFFFFu; }

  // Between two ids of the same kind only; as friends, so that no comparison of two derived ids
  // has a reversed candidate to weigh.
  friend bool operator==(const D& a, const D& b) { return a.mLow == b.mLow && a.mHigh == b.mHigh; }
  // Both words compare as signed numbers, high first: maps keyed by ids rely on this order, which is
  // not the unsigned 64-bit one.
  bool operator<(const D& o) const {
    if (mHigh != o.mHigh) return s32(mHigh) < s32(o.mHigh);
    return s32(mLow) < s32(o.mLow);
  }
  bool operator>(const D& o) const { return o < static_cast<const D&>(*this); }
  D& operator++() {
    if (++mLow == 0) ++mHigh;
    return static_cast<D&>(*this);
  }

  // The signed 64-bit decimal ("%lld"), cut to size; answers the buffer.
  char* ToStr(char* buffer, int size) const;
};

}  // namespace qot

class qotNetInt64 : public qot::TInt64Id<qotNetInt64> {
 public:
  using TInt64Id::TInt64Id;
  // A new id from the network-id generator (engine networking).
  void NewId();
};

struct qotBindingUnicId : public qot::TInt64Id<qotBindingUnicId> {
  using TInt64Id::TInt64Id;
};

// Compared against wherever the absence of an id must be recognised.
extern const qotNetInt64 kInvalidNetId;

namespace qot {
char* NetInt64ToStr(char* buffer, int size, const qotNetInt64& id);
}  // namespace qot

}  // namespace qoz
