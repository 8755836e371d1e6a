// The multiplayer module's developer screen: a table of 20 rows of 15 cells, page by page, in its own
// GUI layout, fed through the module's data provider. The table is rebuilt every frame while the
// trace is on; the provider's change time moves only when what a page shows changes, so that the
// GUI redraws the table only then.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Multiplayer/CMultiplayerGameModule.h"
#include "com/comPlayerInfo.h"
#include "com/upnp/CUPNP.h"
#include "gut/CGameDataQuery.h"
#include "qot/ptable/CPropTableArray.h"
#include "qot/ptable/CPropType.h"
#include "sal/crt.h"

namespace qoz::gut {

namespace {
using NS = qot::HashStringNS;

constexpr const char* kPageNames[CMultiplayerGameModule::kDevelopPages] = {
    "Ping",      "Total Statictics", "PerSecond Statictics", "Max Statictics",
    "Variables", "Match Params",     "My Player Params",     "Players Params",
};
constexpr s32 kConnectionPages = 4;
constexpr s32 kVariablesPage = 4, kMatchPage = 5, kMyPlayerPage = 6, kPlayersPage = 7;
// Nested tables from peers are shown this deep at most: each level costs a frame of the stack.
constexpr s32 kMaxPropTableDepth = 8;

void Title(char (&cell)[CMultiplayerGameModule::kDevelopCellBytes], const char* text) {
  if (!sal::StrCopy(cell, s32(sizeof(cell)), text)) cell[0] = 0;
}

const char* YesNo(bool value) { return value ? "YES" : "NO"; }

// The words the screen shows of a statistics record.
bool SameShownStats(const comNetStats& a, const comNetStats& b) {
  return std::memcmp(a.mTotal, b.mTotal, sizeof(a.mTotal)) == 0 &&
         std::memcmp(a.mPerSecond, b.mPerSecond, sizeof(a.mPerSecond)) == 0 &&
         std::memcmp(a.mMax, b.mMax, sizeof(a.mMax)) == 0 && std::memcmp(&a.mNetworkPing, &b.mNetworkPing, 3 * 4) == 0;
}
}  // namespace

const char* CMultiplayerGameModule::GetDevelopPageName(s32 page) {
  return page >= 0 && page < kDevelopPages ? kPageNames[page] : "UNDEF";
}

const char* CMultiplayerGameModule::GetQualityName(s32 quality) {
  static const char* const kNames[] = {"Diconnected", "High", "Medium", "Low"};
  return quality >= 0 && quality < 4 ? kNames[quality] : "Unknow";
}

const char* CMultiplayerGameModule::GetDevelopCell(u32 row, u32 column) const {
  return row < kDevelopRows && column < kDevelopColumns ? mDevelopTable[row][column] : "";
}

// ---- showing ----

void CMultiplayerGameModule::ShowDevelopScreen(bool show) {
  const guiAPI gui = guiAPI::Get();
  if (show) {
    if (!mDevelopLayout.IsValid() && gui.IsValid()) {
      mDevelopLayout = gui.LoadLayout(NS(kDevelopLayoutName), resFileId());
      resFileId file;
      file.SetFileId(qot::io::CFileId(kDevelopLayoutFile));
      if (mDevelopLayout.IsValid() && !mDevelopLayout.Reload(file)) {
        std::fprintf(stderr, "Multiplayer: the developer screen \"%s\" cannot be loaded\n", kDevelopLayoutFile);
        gui.UnloadLayout(mDevelopLayout);
        mDevelopLayout.Destroy();
      }
      if (const guiControl table = mDevelopLayout.FindControl(NS(kDevelopTableControl)); table.IsValid())
        table.SetFocusable(false);
    }
  } else if (mDevelopLayout.IsValid()) {
    // Without the GUI system its layouts went with it: the handle is only let go.
    if (gui.IsValid()) {
      gui.UnloadLayout(mDevelopLayout);
      mDevelopLayout.Destroy();
    }
    mDevelopLayout = guiLayout();
  }
  mDevelopShown = show;
  if (mBackEnd.IsValid()) mBackEnd.SetDevelopMode(mDevelopTrace && mDevelopShown);
}

int CMultiplayerGameModule::OnKey(const qot::input::TInputEvent& event) {
  if (!States() || event.mKind != qot::input::EInputEventKind_Button) return 0;
  const auto& key = static_cast<const qot::input::TInputEventButton&>(event);
  if (key.mAction != qot::input::EButtonAction_Pressed || key.mHandled) return 0;
  if (key.mKey == kDevelopKey && mDevelop && mDevelopPopup) {
    ShowDevelopScreen(!mDevelopShown);
    return 1;
  }
  if (mBackEnd.IsValid() && mBackEnd.OnInputEvent(event)) return 1;
  if (qot::CUPNP* upnp = qot::CUPNP::GetInstance()) return upnp->OnKey(key.mKey) ? 1 : 0;
  return 0;
}

void CMultiplayerGameModule::OnInternalBUTTON_MULTIPLAYER_DEVELOP() {
  mDevelopTrace = !mDevelopTrace;
  Touch();
  if (mBackEnd.IsValid()) mBackEnd.SetDevelopMode(mDevelopTrace && mDevelopShown);
}

void CMultiplayerGameModule::OnInternalBUTTON_MULTIPLAYER_DEVELOP_NEXT() {
  mDevelopPage = mDevelopPage >= kDevelopPages - 1 ? 0 : mDevelopPage + 1;
  Touch();
}

void CMultiplayerGameModule::OnInternalBUTTON_MULTIPLAYER_DEVELOP_PREV() {
  mDevelopPage = mDevelopPage <= 0 ? kDevelopPages - 1 : mDevelopPage - 1;
  Touch();
}

// ---- the table ----

void CMultiplayerGameModule::ClearDevelopTable() {
  std::memset(mDevelopTable, 0, sizeof(mDevelopTable));
  mDevelopColumnCount = 0;
  mDevelopRowCount = 0;
}

void CMultiplayerGameModule::SetDevelopCell(u32 row, u32 column, const char* format, ...) {
  if (row >= kDevelopRows || column >= kDevelopColumns) return;
  va_list args;
  va_start(args, format);
  sal::VSPrintf(mDevelopTable[row][column], s32(kDevelopCellBytes), format, args);
  va_end(args);
}

void CMultiplayerGameModule::UpdateDevelopScreen() {
  const s32 rows = mDevelopRowCount, columns = mDevelopColumnCount;
  WriteTitleRow();
  u32 row = 1;
  switch (mDevelopPage) {
    case kVariablesPage:
      SetDevelopCell(row, 0, "%s", "Run State");
      SetDevelopCell(row, 1, "%s", GetRunStateName(mRunState));
      ++row;
      if (mDevelopShown && mRunState != mDevelopRunState) {
        Touch();
        mDevelopRunState = mRunState;
      }
      break;
    case kMatchPage:
      if (!mSession.IsValid()) break;
      row = WritePropTableRows(row, mSession.GetMatchInfo(), 0, false);
      if (mDevelopShown && mSession.GetMatchInfo().GetValuesCrc() != mDevelopMatchCrc) {
        Touch();
        mDevelopMatchCrc = mSession.GetMatchInfo().GetValuesCrc();
      }
      break;
    case kMyPlayerPage:
      if (!mSession.IsValid()) break;
      CheckShownPlayers();
      for (const comPlayerInfo& p : mSession.GetPlayers())
        if (p.GetPlayerId() == mSession.GetLocalPlayerId()) {
          row = WritePropTableRows(row, p.mProperties, 0, false);
          break;
        }
      break;
    case kPlayersPage:
      if (!mSession.IsValid()) break;
      CheckShownPlayers();
      row = WritePlayerRows(row);
      break;
    default:
      row = WriteConnectionRows(row);
      break;
  }
  mDevelopRowCount = s32(row);
  // A table of another shape is a change the GUI must see, whatever else moved.
  if (mDevelopShown && (rows != mDevelopRowCount || columns != mDevelopColumnCount)) Touch();
  for (; row < kDevelopRows; ++row)
    for (u32 c = 0; c < kDevelopColumns; ++c) mDevelopTable[row][c][0] = 0;
  PrintDevelopTable();
}

void CMultiplayerGameModule::WriteTitleRow() {
  static const char* const kConnection[kConnectionPages][6] = {
      {"CONNECTED WITH", "NET", "GAME", "STATUS"},
      {"CONNECTED WITH", "READ", "WRITE", "USER WRITE", "USER RESENT", "LOST %"},
      {"CONNECTED WITH", "READ", "WRITE", "RESENT", "LOST %"},
      {"CONNECTED WITH", "READ", "WRITE", "RESENT"},
  };
  static const char* const kVariables[] = {"VARIABLE", "VALOR"};
  static const char* const kPlayers[] = {"PLAYER NAME", "STATE", "STATE II", "IS READY", "IS LEADER", "IS BOOT", "FACTION"};
  auto& title = mDevelopTable[0];
  for (u32 c = 0; c < kDevelopColumns; ++c) title[c][0] = 0;
  u32 count = 0;
  const auto put = [&](const char* const* texts, u32 n) {
    for (u32 i = 0; i < n && texts[i]; ++i) Title(title[count++], texts[i]);
  };
  if (mDevelopPage >= 0 && mDevelopPage < kConnectionPages) {
    put(kConnection[mDevelopPage], 6);
    if (mDevelopPage == 0 && mBackEnd.IsValid())
      for (s32 i = 0; count < kDevelopColumns; ++i) {
        const char* name = mBackEnd.GetDebugColumnName(i);
        if (!name) break;
        Title(title[count++], name);
      }
  } else if (mDevelopPage == kPlayersPage) {
    put(kPlayers, 7);
  } else {
    put(kVariables, 2);
  }
  mDevelopColumnCount = s32(count);
}

void CMultiplayerGameModule::CheckShownPlayers() {
  const dtl::vector<comPlayerInfo>& players = mSession.GetPlayers();
  bool differ = players.size() != mDevelopPlayers.size();
  for (u32 i = 0; i < players.size() && !differ; ++i)
    differ = players[i].GetPlayerId() != mDevelopPlayers[i].GetPlayerId();
  if (!mDevelopShown || !differ) return;
  Touch();
  mDevelopPlayers = players;
}

u32 CMultiplayerGameModule::WritePlayerRows(u32 row) {
  const qotNetInt64 local = mSession.GetLocalPlayerId();
  for (const comPlayerInfo& p : mSession.GetPlayers()) {
    if (row >= kDevelopRows) break;
    const CPropTable& t = p.mProperties;
    SetDevelopCell(row, 0, p.GetPlayerId() == local ? "(*) %s" : "%s", p.GetPlayerName().c_str());
    SetDevelopCell(row, 1, "%s", comPlayerInfo::GetStateName(p.mState));
    SetDevelopCell(row, 2, "%s", comPlayerInfo::GetStateName(comPlayerInfo::GetLoadState(t)));
    SetDevelopCell(row, 3, "%s", YesNo(comPlayerInfo::IsReadyToLoad(t)));
    SetDevelopCell(row, 4, "%s", YesNo(comPlayerInfo::IsLeader(t)));
    SetDevelopCell(row, 5, "%s", YesNo(comPlayerInfo::IsBoot(t)));
    SetDevelopCell(row, 6, "%d", s32(comPlayerInfo::GetFaction(t)));
    ++row;
  }
  return row;
}

u32 CMultiplayerGameModule::WriteConnectionRows(u32 row) {
  if (!mBackEnd.IsValid()) return row;
  const comNetStats* stats = mBackEnd.GetStats();
  if (mDevelopShown && stats && !SameShownStats(*stats, mDevelopStats)) {
    Touch();
    mDevelopStats = *stats;
  }
  if (!stats) return row;
  char text[kDevelopCellBytes];
  sal::SPrintf(text, s32(sizeof(text)), "Server %s ", mBackEnd.GetName().c_str());
  row = WriteConnectionRow(row, text, *stats, qotNetInt64(), 0, GetQualityName(mBackEnd.GetConnectionQuality()));
  if (!mSession.IsValid()) return row;
  const qotNetInt64 local = mSession.GetLocalPlayerId();
  for (const comPlayerInfo& p : mSession.GetPlayers()) {
    if (row >= kDevelopRows) break;
    const qotNetInt64 id = p.GetPlayerId();
    if (id != local) {
      row = WriteConnectionRow(row, p.GetPlayerName().c_str(), p.mBackEnd.mStats, id, p.mBackEndValue,
                               GetQualityName(p.mBackEnd.mQuality));
    } else if (mDevelopPage == 0) {
      sal::SPrintf(text, s32(sizeof(text)), "SELF (%s)", p.GetPlayerName().c_str());
      row = WriteConnectionRow(row, text, p.mBackEnd.mStats, id, p.mBackEndValue, "");
    }
  }
  return row;
}

u32 CMultiplayerGameModule::WriteConnectionRow(u32 row, const char* text, const comNetStats& stats,
                                               const qotNetInt64& id, s32 number, const char* quality) {
  if (row >= kDevelopRows) return row;
  SetDevelopCell(row, 0, "%s", text);
  switch (mDevelopPage) {
    case 0: {
      // The local player's own row has no round trip to show.
      if (!id.IsValid() || !mSession.IsValid() || id != mSession.GetLocalPlayerId()) {
        SetDevelopCell(row, 1, "%5.0f", double(stats.mNetworkPing));
        SetDevelopCell(row, 2, "%5.0f", double(stats.mGamePing));
      } else {
        SetDevelopCell(row, 1, "%s", "");
        SetDevelopCell(row, 2, "%s", "");
      }
      SetDevelopCell(row, 3, "%s", quality);
      for (u32 c = 4; c < kDevelopColumns && mBackEnd.IsValid() && mBackEnd.GetDebugColumnName(s32(c - 4)); ++c) {
        const char* cell = mBackEnd.GetDebugRowText(id, number, s32(c - 4));
        SetDevelopCell(row, c, "%s", cell ? cell : "");
      }
      break;
    }
    case 1:
      for (u32 i = 0; i < 4; ++i) SetDevelopCell(row, 1 + i, "%d", s32(stats.mTotal[i]));
      SetDevelopCell(row, 5, "%3.0f", double(stats.mLostTotal) * 100.0);
      break;
    case 2:
      for (u32 i = 0; i < 3; ++i) SetDevelopCell(row, 1 + i, "%d", s32(stats.mPerSecond[i]));
      SetDevelopCell(row, 4, "%3.0f", double(stats.mLostPerSecond) * 100.0);
      break;
    default:
      for (u32 i = 0; i < 3; ++i) SetDevelopCell(row, 1 + i, "%d", s32(stats.mMax[i]));
      break;
  }
  return row + 1;
}

u32 CMultiplayerGameModule::WritePropTableRows(u32 row, const CPropTable& table, s32 depth, bool byPosition) {
  for (u32 i = 0; i < table.Size() && row < kDevelopRows; ++i) {
    if (const auto* nested = table.GetValue<CPropTableArray>(i)) {
      if (depth < kMaxPropTableDepth) row = WritePropTableRows(row, *nested, depth + 1, true);
      continue;
    }
    if (const auto* nested = table.GetValue<CPropTable>(i)) {
      if (depth < kMaxPropTableDepth) row = WritePropTableRows(row, *nested, depth + 1, false);
      continue;
    }
    if (byPosition) SetDevelopCell(row, 0, "%*s %d", depth * 5, "", s32(i));
    else SetDevelopCell(row, 0, "%*s %s", depth * 5, "", table.GetName(i).c_str());
    char value[kDevelopCellBytes] = {};
    const CPropType* type = table.GetType(i);
    const void* data = table.GetValuePtr(i);
    if (type && data) {
      const char* text = type->ToStr(value, s32(sizeof(value)), data);
      if (text && text != value) sal::SPrintf(value, s32(sizeof(value)), "%s", text);
    }
    value[sizeof(value) - 1] = 0;
    SetDevelopCell(row, 1, "%s", value);
    ++row;
  }
  return row;
}

void CMultiplayerGameModule::PrintDevelopTable() {
  if (!mDevelop || !mDevelopShown || mChangeTime == mDevelopPrinted) return;
  mDevelopPrinted = mChangeTime;
  std::printf("Multiplayer: developer page %d \"%s\", %d rows of %d columns\n", mDevelopPage,
              GetDevelopPageName(mDevelopPage), mDevelopRowCount, mDevelopColumnCount);
  for (s32 r = 0; r < mDevelopRowCount; ++r) {
    std::printf("Multiplayer:   row %d:", r);
    for (s32 c = 0; c < mDevelopColumnCount; ++c) std::printf(" %s |", mDevelopTable[r][c]);
    std::printf("\n");
  }
  std::fflush(stdout);
}

// ---- the provider's developer keys ----

bool CMultiplayerGameModule::GetDevelopBool(const NS& key, bool& out) const {
  if (key == NS("Develop_IsActived")) out = mDevelopTrace;
  else if (key == NS("DevelopPopUpShowed")) out = mDevelopShown;
  else if (key == NS("DisableConnectOtherPlayer_UPNP")) out = mBackEnd.IsValid() && mBackEnd.GetParam(0) != 0;
  else if (key == NS("DisableConnectOtherPlayer_NatPunchthrough")) out = mBackEnd.IsValid() && mBackEnd.GetParam(1) != 0;
  else return false;
  return true;
}

bool CMultiplayerGameModule::GetDevelopFloat(const gui::CGameDataQuery& query, float& out) const {
  const NS& key = query.mKey;
  if (key == NS("Develop_IsActived")) out = mDevelopTrace ? 1.0f : 0.0f;
  else if (key == NS("DevelopPopUpShowed")) out = mDevelopShown ? 1.0f : 0.0f;
  else if (key == NS("Rows")) out = float(mDevelopRowCount);
  else if (key == NS("Columns")) out = float(mDevelopColumnCount);
  else if (key == NS("titlerows")) out = 1.0f;
  else if (key == NS("DisableConnectOtherPlayer_UPNP")) out = float(mBackEnd.GetParam(0));
  else if (key == NS("DisableConnectOtherPlayer_NatPunchthrough")) out = float(mBackEnd.GetParam(1));
  else if (key == NS("columnwidth")) {
    const s64 column = s64(intptr_t(query.mData));
    if (mDevelopPage == 0 && column >= 4 && column <= 0x7FFFFFFF && mBackEnd.IsValid())
      out = float(mBackEnd.GetDebugColumnWidth(s32(column - 4)));
    else
      out = column == 0 ? 100.0f : 50.0f;
  } else {
    return false;
  }
  return true;
}

const char* CMultiplayerGameModule::GetDevelopString(const gui::CGameDataQuery& query) const {
  if (query.mKey == NS("Develop_TrazaName")) return GetDevelopPageName(mDevelopPage);
  if (query.mKey != NS("cell")) return nullptr;
  // No columns yet (before the first rebuild): no cell, where the row used to be divided by zero.
  const s64 index = s64(intptr_t(query.mData));
  if (mDevelopColumnCount <= 0 || index < 0 || index / mDevelopColumnCount >= kDevelopRows) return "";
  return GetDevelopCell(u32(index / mDevelopColumnCount), u32(index % mDevelopColumnCount));
}

bool CMultiplayerGameModule::SetDevelopFloat(const NS& key, float value) {
  if (key == NS("DevelopPopUpShowed")) {
    ShowDevelopScreen(value != 0.0f);
    mDevelopTrace = true;
    Touch();
    if (mBackEnd.IsValid()) mBackEnd.SetDevelopMode(mDevelopTrace && mDevelopShown);
  } else if (key == NS("DisableConnectOtherPlayer_UPNP")) {
    if (mBackEnd.IsValid()) mBackEnd.SetParam(0, value != 0.0f ? 1 : 0);
  } else if (key == NS("DisableConnectOtherPlayer_NatPunchthrough")) {
    if (mBackEnd.IsValid()) mBackEnd.SetParam(1, value != 0.0f ? 1 : 0);
  } else {
    return false;
  }
  return true;
}

}  // namespace qoz::gut
