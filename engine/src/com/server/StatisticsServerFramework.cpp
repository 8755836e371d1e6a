#include "com/server/StatisticsServerFramework.h"

#include "qot/mem/CreateObjects.h"

namespace qoz::gut {

using com::kit::Table;

void StatisticsServerFramework::Init(com::kit::RakPeer* peer, CRakNetServerModule* host) {
  SampleFramework::Init(peer, host);
  if (mUnsupported) return;
  mPlugin = cfg::CreateObject<com::kit::Statistics_Server>(0, cfg::TMemoryMonitorInfo());
  if (mPlugin && peer) peer->AttachPlugin(mPlugin);
}

void StatisticsServerFramework::Shutdown(com::kit::RakPeer* peer) {
  if (!mPlugin) return;
  if (peer) peer->DetachPlugin(mPlugin);
  cfg::DestroyObject(0, mPlugin);
  mPlugin = nullptr;
}

void StatisticsServerFramework::ProcessCommand(const char* text) {
  if (mPlugin) mPlugin->OnCommand(text);
}

void StatisticsServerFramework::SetIntColumn(const char* name, s64 value) {
  if (!mPlugin) return;
  const u32 column = mPlugin->GetTable()->AddColumn(name, Table::NUMERIC);
  if (column == Table::kNoColumn || mPlugin->GetTable()->GetColumnType(column) != Table::NUMERIC) return;
  if (Table::Row* row = mPlugin->GetRow()) row->UpdateCell(column, double(value));
}

void StatisticsServerFramework::SetStringColumn(const char* name, const char* value) {
  if (!mPlugin) return;
  const u32 column = mPlugin->GetTable()->AddColumn(name, Table::STRING);
  if (column == Table::kNoColumn || mPlugin->GetTable()->GetColumnType(column) != Table::STRING) return;
  if (Table::Row* row = mPlugin->GetRow()) row->UpdateCell(column, value ? value : "");
}

s64 StatisticsServerFramework::GetIntColumn(const char* name) const {
  if (!mPlugin) return -1;
  const u32 column = mPlugin->GetTable()->ColumnIndex(name);
  if (column == Table::kNoColumn || mPlugin->GetTable()->GetColumnType(column) != Table::NUMERIC) return -1;
  const Table::Row* row = mPlugin->GetRow();
  if (!row || column >= row->cells.size() || row->cells[column].isEmpty) return -1;
  return s64(row->cells[column].i);
}

const char* StatisticsServerFramework::GetStringColumn(const char* name) const {
  if (!mPlugin) return "";
  const u32 column = mPlugin->GetTable()->ColumnIndex(name);
  if (column == Table::kNoColumn || mPlugin->GetTable()->GetColumnType(column) != Table::STRING) return "";
  const Table::Row* row = mPlugin->GetRow();
  if (!row || column >= row->cells.size() || row->cells[column].isEmpty || row->cells[column].c.empty()) return "";
  return row->cells[column].c.data();
}

void StatisticsServerFramework::AddServerTypeBits(u32 bits) {
  if (mPlugin) mPlugin->AddOptions(bits);
}

}  // namespace qoz::gut
