// Whatever the binary reader accepts goes through everything built on loaded resources: digests,
// dumps, conversion into an editable tree, its digest and dump, flattening, and a second round.
// A resource flattened from a converted tree must digest like the one converted from it again.
#include <cstddef>
#include <cstdint>

#include "qot/hash/md5.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/IOReader.h"
#include "res/ResDigest.h"
#include "res/ResDump.h"
#include "res/resLock.h"

namespace {
using namespace qoz;

struct TDigest {
  int result = 0;
  qot::THashValue<4> value;
};

TDigest OfLock(const resLock& lock) {
  qot::MD5 md5;
  TDigest d;
  d.result = res::DigestResLock(lock, md5);
  md5.Final(d.value);
  return d;
}

void Exercise(res::EditRes& edit) {
  qot::MD5 md5;
  res::DigestEditRes(edit.FindRoot(), md5);
  qot::CDynamicMemOutputStream out;
  res::DumpEditRes(edit.FindRoot(), &out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  res::CRes loaded;
  qot::CMemInputStream in(data, u32(size));
  res::IOReader reader;
  if (!reader.Load(&in, loaded)) return 0;

  qot::MD5 whole;
  res::DigestRes(loaded, whole);
  OfLock(resLock(&loaded));
  {
    qot::CDynamicMemOutputStream out;
    res::DumpResLock(res::CResLock(&loaded), &out);
  }

  res::EditRes edit(loaded);
  Exercise(edit);
  res::CRes flat;
  if (!res::EditRes::ToRes(edit, flat)) return 0;

  res::EditRes again{resLock(&flat)};
  Exercise(again);
  res::CRes flatAgain;
  if (!res::EditRes::ToRes(again, flatAgain)) __builtin_trap();
  const TDigest a = OfLock(resLock(&flat));
  const TDigest b = OfLock(resLock(&flatAgain));
  if (a.result == 1 && (b.result != 1 || a.value != b.value)) __builtin_trap();
  return 0;
}
