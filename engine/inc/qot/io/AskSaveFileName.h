#pragma once
// Asking the user for a file name to save under (the screenshot key uses it).
#include "qot/io/CFileId.h"

namespace qoz::qot::io {

// The file holds the proposed name on entry and the chosen one on return; false when no name was
// given (the file is then left as proposed). The desktop build has no file picker: it takes the
// proposal as it stands, so a developer's save lands where it was proposed. A tool or a test may
// install its own asker; null restores that default.
using TSaveFileNameAsker = bool (*)(CFileId& file, const char* filter, const char* folder);
bool AskSaveFileName(CFileId& file, const char* filter, const char* folder);
void SetSaveFileNameAsker(TSaveFileNameAsker asker);

}  // namespace qoz::qot::io
