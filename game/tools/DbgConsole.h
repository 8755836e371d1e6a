#pragma once
// The console tool's halves that touch the wire: the "RemoteCommand" it builds from a command line,
// and its readers of what a debug server sends back ("MsgSuscribeResponse", "CommandOutput",
// "LogLine"); for the bindings, the bound objects found in "AttachBinding", "RefreshAttach" and
// "SetFileSystemRoot", the listing of a "BindingProperties" and the "DoSetProperties" of one
// property. The readers take any bytes: a server is another process.
#include <string>
#include <vector>

#include "qot/ptable/CPropTable.h"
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

// A bound object the server sent: its handle and type ("ObjPtr", "ObjType") and where it was met,
// the full id of the attach that holds it ("DefaultMenuStrip::PerformanceScreen"), with "/<entry>"
// when the entry is not the attach's "Value"; "FileSystemRoot" for the root.
struct TBoundObject {
  s32 handle = 0;
  u32 type = 0;
  std::string name;
};
// Appends the objects of an "AttachBinding" or "RefreshAttach" message ({"Id", "Attach"}) or of a
// "SetFileSystemRoot", each handle once (the first name met stays); objects announced as 0 are
// left out, and so is any past kMaxBoundObjects. Tables nested deeper than 32 levels are not walked.
constexpr u32 kMaxBoundObjects = 4096;
void FindBoundObjects(const CPropTable& message, std::vector<TBoundObject>& objects);
// The object a word names: "#<handle>" or "<handle>", its whole name, or the last part of its name
// after "::" (letters in any case). False with the reason (none, or several) otherwise.
bool FindBoundObject(const std::vector<TBoundObject>& objects, const std::string& word, TBoundObject& out,
                     std::string& error);

struct TPropertyLine {
  std::string name;
  // "bool", "int", "unsigned", "float", "text", else what the value is ("table", "object", ...).
  std::string kind;
  std::string value;
  // Whether the console tool can set it (the first five kinds).
  bool settable = false;
};
// The "Properties" of a "BindingProperties" answer, in order; false when the answer has none.
bool ListProperties(const CPropTable& answer, std::vector<TPropertyLine>& lines);
// The "DoSetProperties" request setting one property of the object to the value the text reads as,
// of the property's own kind in `answer` (a "BindingProperties" of that object): "true"/"false"
// (or 1/0), a whole number in range, a finite number, any text. `asked` gets the value as a
// listing shows it. False with the reason: no such property, a kind the tool does not set, a text
// that does not read as its kind.
bool BuildSetRequest(const TBoundObject& object, const CPropTable& answer, const std::string& property,
                     const std::string& text, CPropTable& request, std::string& asked, std::string& error);
// The {"ObjPtr", "ObjType"} of a "RequestProperties".
CPropTable BuildPropertiesRequest(const TBoundObject& object);

}  // namespace qoz::dbgtool
