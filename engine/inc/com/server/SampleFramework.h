#pragma once
// The server framework interface of the room-server host: each framework wraps one server plug-in
// of the kit peer. The host calls Init once the peer is up (skipped while mUnsupported is set),
// offers every packet it takes and every console command to every framework in creation order, calls
// Update once per update after the packets, asks CanClose before it lets a shutdown through, and
// calls Shutdown before destroying the framework.
#include "com/kit/CDN_Http.h"
#include "com/kit/RakPeer.h"

namespace qoz::gut {

class CRakNetServerModule;

class SampleFramework {
 public:
  virtual ~SampleFramework() = default;
  virtual const char* QueryName() = 0;
  virtual const char* QueryRequirements() = 0;
  virtual const char* QueryFunction() = 0;
  // Stores the peer and the host; a supported framework makes its plug-in and attaches it.
  virtual void Init(com::kit::RakPeer* peer, CRakNetServerModule* host) {
    mPeer = peer;
    mHost = host;
  }
  virtual void ProcessPacket(com::kit::RakPeer* peer, com::kit::Packet* packet) { (void)peer, (void)packet; }
  virtual void Shutdown(com::kit::RakPeer* peer) { (void)peer; }
  virtual void Update(com::kit::RakPeer* peer) { (void)peer; }
  virtual void ProcessCommand(const char* text) { (void)text; }
  virtual bool CanClose() { return true; }
  // The console commands the framework takes, space-separated (a final "*": any text starting so),
  // for the console's answer to a command nobody takes.
  virtual const char* ConsoleCommands() const { return ""; }
  // While CanClose answers false: what the framework waits for, for the operator.
  virtual void DescribeWait(char* out, u32 size) const {
    if (size) out[0] = '\0';
  }
  // A finished query of the host's content-delivery client, offered to every framework before the
  // host releases it.
  virtual void OnCDNResult(com::kit::CDN_Http* cdn, com::kit::CDN_Http::TResultCDN* result) { (void)cdn, (void)result; }

  com::kit::RakPeer* mPeer = nullptr;
  // Not 0: the framework cannot run here; the host leaves it uninitialised.
  s32 mUnsupported = 0;
  CRakNetServerModule* mHost = nullptr;
};

}  // namespace qoz::gut
