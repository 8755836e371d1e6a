#pragma once
// The platform calls the application base makes: its command line, its sleep and the OS-event
// queue.
#include "qot/types.h"

namespace qoz::qot::plat {

void SetCommandLine(int count, char** vector);
void GetCommandLine(int& count, char**& vector);
void SleepMs(u32 milliseconds);
void DiscardOsEvents(bool both);

}  // namespace qoz::qot::plat
