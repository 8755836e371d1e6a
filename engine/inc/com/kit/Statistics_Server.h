#pragma once
// A plug-in the servers attach to their peer so that a monitoring client can ask for their state:
// a one-row table (row 1234) with the peer's traffic ("statistics": the first 64 bytes of the
// total statistics record, 16 little-endian words), the machine's free and total memory in bytes
// ("memfree", "memtotal") and the host name ("hostname"), refreshed every 25 seconds. It answers
// ID_GET_STATISTICS (137) with ID_RESPONSE_STATISTICS (138) and the table, only to a monitor on its
// list (loopback addresses unless configured): others get nothing, since the answer tells the host
// name, memory and traffic of the server. After the command "closeconnectionsmonitor" the next
// request from a monitor closes its connection, without a notice, in place of an answer.
#include <vector>

#include "com/kit/RakPeer.h"
#include "com/kit/Table.h"
#include "qot/net/Net.h"

namespace qoz::com::kit {

class Statistics_Server : public PluginInterface2 {
 public:
  static constexpr const char* kName = "Statistics_Server";
  static constexpr u32 kRowId = 1234;
  static constexpr s32 kRefreshMs = 25000;
  static constexpr s32 kRefreshChecks = 5;
  static constexpr u32 kStatisticsBytes = 64;
  static constexpr const char* kCloseCommand = "closeconnectionsmonitor";
  static constexpr const char* kDefaultMonitors = "127.0.0.0/8";

  Statistics_Server();
  const char* GetName() const { return kName; }

  void OnAttach() override;
  void Update() override;
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnRakPeerShutdown() override;

  // 1 when the command is "closeconnectionsmonitor" (any letter case): the next request from a
  // monitor closes its connection. Any other command answers a value other than 1: not the
  // plug-in's.
  s32 OnCommand(const char* command);

  // The row of id 1234, made when absent; the table itself. The servers add their own columns.
  Table::Row* GetRow();
  Table* GetTable() { return &mTable; }
  void AddOptions(u32 bits) { mOptions |= bits; }
  u32 GetOptions() const { return mOptions; }
  void SetValues(u32 first, u32 second) { mValues[0] = first, mValues[1] = second; }
  u32 GetValue(u32 index) const { return index < 2 ? mValues[index] : 0; }
  const RakNetStatistics& GetStatisticsCopy() const { return mStatistics; }
  bool IsClosingNextMonitor() const { return mCloseMonitor; }

  // The addresses that may ask: "a.b.c.d" or "a.b.c.d/bits", separated by ";", "," or spaces. False
  // (the list left as it was) when an entry is not one of those or the list is empty.
  bool SetMonitors(const char* list);
  bool IsMonitor(const SystemAddress& address) const;

  // The refresh, done at once (the timer restarts).
  void Refresh();

 private:
  struct TNet {
    u32 address;
    u32 mask;
  };
  u32 Column(const char* name, Table::ColumnType type);

  Table mTable;
  RakNetStatistics mStatistics;
  qot::TTimeOut mRefresh;
  bool mRefreshing = false;
  bool mCloseMonitor = false;
  u32 mOptions = 0;
  u32 mValues[2] = {};
  std::vector<TNet> mMonitors;
};

}  // namespace qoz::com::kit
