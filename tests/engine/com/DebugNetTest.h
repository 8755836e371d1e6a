#pragma once
// The fixture of the remote-debugging suites: the network pump, the property types that resource
// payloads need, and a DNS library that refuses every call, so that a server's publication stays in
// the process (no announcement leaves for the local network; the publication is then retried,
// which is harmless).
#include <gtest/gtest.h>

#include <memory>

#include "com/zeroconf/CNetZeroConfDnsSd.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/FormatConvert.h"
#include "res/UtilTypesFill.h"
#include "support/NetPumpTest.h"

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

struct DebugNetTest : NetPumpTest {
  std::unique_ptr<qot::CUtilTypes> types;
  void SetUp() override {
    NetPumpTest::SetUp();
    sal::SetDnsSdOps(&TNoDnsSd::kOps);
    ASSERT_TRUE(CreatePropHolder());
    types = std::make_unique<qot::CUtilTypes>();
    res::FillUtilTypes(*types);
    qot::FillFormatConverters(*types);
  }
  void TearDown() override {
    types.reset();
    sal::SetDnsSdOps(nullptr);
    NetPumpTest::TearDown();
  }
};

}  // namespace qoz::test
