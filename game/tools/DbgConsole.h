#pragma once
// The console tool's halves that touch the wire: the "RemoteCommand" it builds from a command line,
// and its readers of what a debug server sends back ("MsgSuscribeResponse", "CommandOutput",
// "LogLine"). The readers take any bytes: a server is another process.
#include <string>
#include <vector>

#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::res {
class EditRes;
}

namespace qoz::dbgtool {

// A command line: the name up to the first blank, then the parameters in the resource text form,
// an array of its words ("SetState MainMenu") or, when it starts with ".", the pairs of a
// dictionary (".data { .Volume 3 }"). False with the reason when it does not read.
bool BuildRemoteCommand(const std::string& line, res::EditRes& out, std::string& error);

// Whether the answer lists `service` with "Suscribed" 1.
bool IsGranted(const resLock& answer, const char* service);

struct TOutputLine {
  std::string kind;
  std::string text;
};
// The lines of a "CommandOutput", in order; false when it is not one.
bool ReadCommandOutput(const resLock& output, std::vector<TOutputLine>& lines);

struct TLogLine {
  std::string library;
  std::string message;
  std::string second;
  u32 value = 0;
  u8 rgb[3] = {};
  u64 timeMs = 0;
};
// A "LogLine" record; false when its header claims texts the record does not hold.
bool ReadLogLine(const u8* bytes, s32 size, TLogLine& out);

}  // namespace qoz::dbgtool
