#pragma once
// The small table steps both sides of the remote form share (CServerRemoteForm.h,
// CClientRemoteForm.h): the nested {"ParamsAux": {"mytype": kind}} tables and the replacement of an
// entry that keeps its name and position.
#include "qot/ptable/CPropTable.h"

namespace qoz::qot::dbg::remoteform {

inline CPropTable NewTable() {
  CPropTable table;
  table.CreateBody();
  return table;
}

// {"mytype": kind}; names are interned per use, since nothing static may outlive the string table.
inline CPropTable MarkerTable(const char* kind) {
  CPropTable aux = NewTable();
  aux.Add<HashStringNS>(HashStringNS("mytype"), HashStringNS(kind));
  return aux;
}

inline CPropTable Wrap(const CPropTable& aux) {
  CPropTable form = NewTable();
  form.Add<CPropTable>(HashStringNS("ParamsAux"), aux);
  return form;
}

template <class T>
void Replace(CPropTable& table, u32 pos, const T& value) {
  const HashStringNS name = table.GetName(pos);
  table.Erase(pos, pos + 1);
  table.Insert<T>(pos, name, value);
}

}  // namespace qoz::qot::dbg::remoteform
