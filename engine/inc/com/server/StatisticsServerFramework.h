#pragma once
// The statistics framework of the room-server host (feature "STATISTICS_SERVER"): the statistics
// plug-in on the host's peer, and the one row of named columns where every framework publishes its
// figures.
#include "com/kit/Statistics_Server.h"
#include "com/server/SampleFramework.h"

namespace qoz::gut {

class StatisticsServerFramework : public SampleFramework {
 public:
  const char* QueryName() override { return "Statistics_Server"; }
  const char* QueryRequirements() override { return ""; }
  const char* QueryFunction() override { return "Send Statistics"; }
  void Init(com::kit::RakPeer* peer, CRakNetServerModule* host) override;
  void Shutdown(com::kit::RakPeer* peer) override;
  void ProcessCommand(const char* text) override;
  const char* ConsoleCommands() const override { return "closeconnectionsmonitor"; }

  // The column is made on first use.
  void SetIntColumn(const char* name, s64 value);
  void SetStringColumn(const char* name, const char* value);
  // -1 / "" when the column is missing or of the other kind.
  s64 GetIntColumn(const char* name) const;
  const char* GetStringColumn(const char* name) const;
  void AddServerTypeBits(u32 bits);
  com::kit::Statistics_Server* GetPlugin() const { return mPlugin; }

 private:
  com::kit::Statistics_Server* mPlugin = nullptr;
};

}  // namespace qoz::gut
