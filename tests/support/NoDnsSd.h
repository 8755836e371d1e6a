#pragma once
// A DNS library that refuses every call: a publication or a browse made with it stays in the process
// (nothing is announced or asked on the local network; a refused publication is retried, which is
// harmless).
#include "com/zeroconf/CNetZeroConfDnsSd.h"

namespace qoz::test {

struct TNoDnsSd {
  static s32 Browse(sal::TDnsSdRef*, const char*, const char*, sal::TDnsSdBrowseReply, void*) { return -65537; }
  static s32 Resolve(sal::TDnsSdRef*, const char*, const char*, const char*, sal::TDnsSdResolveReply, void*) {
    return -65537;
  }
  static s32 Register(sal::TDnsSdRef*, const char*, const char*, const char*, const char*, u16, u16, const u8*,
                      sal::TDnsSdRegisterReply, void*) {
    return -65537;
  }
  static s32 UpdateTxt(sal::TDnsSdRef, u16, const u8*, u32) { return -65537; }
  static int SockFd(sal::TDnsSdRef) { return -1; }
  static s32 Process(sal::TDnsSdRef) { return -65537; }
  static void Deallocate(sal::TDnsSdRef) {}
  static s32 FullName(char*, u32, const char*, const char*, const char*) { return -65537; }
  static constexpr sal::TDnsSdOps kOps = {Browse, Resolve, Register, UpdateTxt, SockFd, Process, Deallocate, FullName};
};

}  // namespace qoz::test
