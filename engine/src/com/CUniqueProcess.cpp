#include "com/CUniqueProcess.h"

namespace qoz::com {

qot::HashStringNS FormatRefusal(const char* logName, EQueryRefusal refusal, const qot::HashStringNS& queryName) {
  const char* log = logName ? logName : "";
  switch (refusal) {
    case eQueryRefusal_Busy:
      return qot::HashStringNS::Format("%s: no puedo hacer %s porque esta ocupado haciendo otra cosa", log,
                                       queryName.c_str());
    case eQueryRefusal_Unregistered:
      return qot::HashStringNS::Format("%s: No tiene registrada una query del tipo %s", log, queryName.c_str());
    case eQueryRefusal_UnknownError:
      break;
  }
  return qot::HashStringNS::Format("%s: Error desconocido no puedo crear la query del tipo %s", log, queryName.c_str());
}

}  // namespace qoz::com
