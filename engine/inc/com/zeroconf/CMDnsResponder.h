#pragma once
// The DNS service discovery library of this engine: a small multicast DNS responder and browser
// (224.0.0.251:5353) that needs no daemon. One per process, shared by every browse, resolve and
// registration, opened with the first and closed with the last; it shares the port with other
// responders on the machine. It runs from its own task each frame: reads what arrived, answers
// questions about the registered services, announces them, sends its own questions and expires
// what it heard. Replies wait in their reference until the owner processes them.
#include "com/zeroconf/CNetZeroConfDnsSd.h"

namespace qoz::sal {

// What LAN input may make the responder hold or do; every datagram comes from anyone on the link.
struct TMDnsLimits {
  // Records heard from the network and kept; past this the oldest heard goes.
  u32 mMaxRecords = 512;
  // Records read from one datagram (answers, authority and additional together); the rest are not read.
  u32 mMaxAnswersPerPacket = 64;
  // Questions read from one datagram.
  u32 mMaxQuestionsPerPacket = 32;
  // Resolves still waiting for their records; past this the oldest waiting one is given up.
  u32 mMaxPendingResolves = 64;
  // Datagrams read per frame.
  u32 mMaxPacketsPerFrame = 64;
  // Times to live announced (seconds): records naming a host (SRV, A) and the others (PTR, TXT).
  u32 mHostTtl = 120;
  u32 mServiceTtl = 4500;
};
TMDnsLimits& GetMDnsLimits();

// The library's calls on this engine's responder (the default ops).
const TDnsSdOps& GetMDnsDnsSdOps();

// Figures of the responder that is open, for tools and tests; all 0 when none is.
struct TMDnsStats {
  bool mOpen = false;
  u32 mRecords = 0;
  u32 mPendingResolves = 0;
  u32 mRefs = 0;
  u32 mPacketsRead = 0;
  u32 mPacketsRefused = 0;
};
TMDnsStats GetMDnsStats();

}  // namespace qoz::sal
