#pragma once
// The platform network layer's start and the table of the machine's network interfaces that are up
// with an IPv4 address.
#include "sal/types.h"

namespace qoz::sal {

constexpr u32 kMaxInterfaces = 32;

// One interface as the system lists it (also how tests lay out a machine).
struct TInterfaceEntry {
  const char* name;
  const char* address;  // dotted IPv4 text
  bool loopback;
};

// Reference-counted: the first start reads the interfaces, the last stop frees the tables. NetInit
// answers 1.
int NetInit();
void NetShutdown();

void ClearInterfaceTables();
void FreeInterfaceTables();
// Both read getifaddrs; an interface listed again under an alias ("eth0:1") is recorded once, and
// interfaces past the 32nd are left out.
void ReadInterfaceAddresses();
void ReadInterfaceLinkAddresses();
// Replaces the tables with the given entries (same rules as reading them): for a machine laid out
// by a test.
void SetInterfaceTables(const TInterfaceEntry* entries, u32 count);

u32 GetInterfaceCount();
// Null past the count.
const char* GetInterfaceName(u32 index);
const char* GetInterfaceAddress(u32 index);
const char* GetInterfaceLinkAddress(u32 index);

// The addresses of the recorded interfaces other than loopback ones, joined by ";". Answers 1; the
// list is cut before an address that does not fit.
int GetLocalIpAddressList(char* buffer, s32 capacity);
// The machine's host name resolved to its first IPv4 address, dotted.
bool GetLocalIpAddress(char* buffer, s32 capacity);
bool GetHostName(char* buffer, s32 capacity);

}  // namespace qoz::sal
