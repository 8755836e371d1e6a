#include "Social/url/CURLFileServices.h"

#include <cstdio>

#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/paths.h"
#include "sal/ports.h"

namespace qoz::social::url {

namespace {

using TText = CURLService::TText;
using NS = qot::HashStringNS;

const qot::HashStringConst kError("URL_Service_Error");
const qot::HashStringConst kErrorMsg("HTTPGet_ErrorMsg");
const qot::HashStringConst kAddress("HTTPGetAddress");
const qot::HashStringConst kPort("HTTPGetPort");
const qot::HashStringConst kDestination("HTTPGetDestinationFile");
const qot::HashStringConst kServerFile("HTTPGetServerFile");
const qot::HashStringConst kServerPath("HTTPGetServerAbsolutePath");
const qot::HashStringConst kTimeStamp("HTTPGetTimeStamp");
const qot::HashStringConst kDownloaderName("URLFileDownloader");
const qot::HashStringConst kCheckerName("URLFileChecker");
const qot::HashStringConst kDoGetFile("DoGetFile");
const qot::HashStringConst kDoCheckFile("DoCheckFile");

CSettings* Settings() { return CURLService::GetSettings(); }

// The request line, "Host" and "User-Agent" of a file request, in the order the file services send them.
void FileRequestHead(const char* method, const TText& address, u16 port, const TText& path, const TText& file,
                     dtl::vector<TText>& pieces) {
  pieces.clear();
  TText line(method);
  line.append(" ");
  line.append(path);
  line.append(file);
  line.append(" HTTP/1.1\r\n");
  pieces.push_back(line);
  TText host("Host: ");
  host.append(CURLService::HostField(address.c_str(), port));
  host.append("\r\n");
  pieces.push_back(host);
  pieces.push_back(TText("User-Agent: Qozavia\r\n"));
}

// The files are quillbrawler_services': the environment's port for it replaces the one named.
s32 ServedPort(CSettings* settings) {
  const s32 port = settings ? settings->GetInt(kPort.Get()) : 0;
  return port > 0 && port <= 65535 ? s32(sal::OverridePort(sal::kServicesPortVariable, u32(port))) : port;
}

TText Text(CSettings* settings, const NS& key) {
  const char* text = settings ? settings->GetString(key) : nullptr;
  return TText(text ? text : "");
}

bool HasLineBreak(const TText& text) {
  for (char c : text)
    if (c == '\r' || c == '\n') return true;
  return false;
}

bool HasParentStep(const TText& path) {
  u32 start = 0;
  for (u32 i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path.data()[i] == '/' || path.data()[i] == '\\') {
      if (i - start == 2 && path.data()[start] == '.' && path.data()[start + 1] == '.') return true;
      start = i + 1;
    }
  }
  return false;
}

void Refuse(CGameStates* states, const char* message) {
  if (CSettings* settings = Settings()) settings->SetString(kErrorMsg.Get(), message);
  std::fprintf(stderr, "URL services: the request is refused: %s\n", message);
  if (states) states->RaiseAction(kError.Get());
}

// The file's path in the writable data folder; false when it does not fit.
bool DataPath(const char* name, const char* suffix, char* out, s32 size) {
  const s32 n = sal::SPrintf(out, size, "%s%s%s", sal::GetSavePath(), name, suffix);
  return n > 0 && n < size;
}

}  // namespace

void NormaliseServerPath(TText& path) {
  if (path.empty()) {
    path = "/";
    return;
  }
  if (path.data()[0] != '/') {
    TText rooted("/");
    rooted.append(path);
    path = rooted;
  }
  if (path.size() > 1 && path.back() != '/') path.push_back('/');
}

const char* CheckRequestPieces(const TText& address, u32 port, const TText& path, const TText& file) {
  if (address.empty()) return "Address is empty";
  if (HasLineBreak(address) || HasLineBreak(path) || HasLineBreak(file)) return "Request is invalid";
  for (char c : address)
    if (c == ' ' || c == '/' || c == '\\') return "Address is invalid";
  if (port == 0 || port > 65535) return "Port is invalid";
  if (HasParentStep(path)) return "Request is invalid";
  for (char c : file)
    if (c == '/' || c == '\\' || c == ' ') return "File name is invalid";
  if (file.empty() || (file.size() == 2 && file.data()[0] == '.' && file.data()[1] == '.')) return "File name is invalid";
  return nullptr;
}

bool IsPlainDataName(const char* name) {
  if (!name || !*name || !sal::StrCmp(name, ".") || !sal::StrCmp(name, "..")) return false;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\' || u8(*p) < 0x20 || *p == 0x7f) return false;
  return sal::StrLen(name) <= 200;
}

// ---- downloader ----

int CURLFileDownloader::Init() {
  mState = kIdle;
  AddTrigger(kDoGetFile.Get(), dtl::delegate<void()>(this, &CURLFileDownloader::OnDoGetFile));
  return 1;
}

TTypeKey CURLFileDownloader::GetTypeId() { return dtl::TypeId<CURLFileDownloader>::Id(); }
qot::HashStringNS CURLFileDownloader::GetName() { return kDownloaderName.Get(); }

void CURLFileDownloader::OnDoGetFile() {
  CSettings* settings = Settings();
  // A refused request leaves the one under way as it was: the parameters change only when valid.
  THTTPGetParam next;
  next.mAddress = Text(settings, kAddress.Get());
  const s32 port = ServedPort(settings);
  next.mDestinationFile = Text(settings, kDestination.Get());
  next.mServerFile = Text(settings, kServerFile.Get());
  next.mServerAbsolutePath = Text(settings, kServerPath.Get());
  // An empty stamp keeps the previous request's.
  const TText stamp = Text(settings, kTimeStamp.Get());
  next.mTimeStamp = stamp.empty() ? mParam.mTimeStamp : stamp;
  next.mPort = port > 0 && port <= 65535 ? u16(port) : 0;
  if (port <= 0 || port > 65535) {
    Refuse(mGameStates, "Port is invalid");
    return;
  }
  if (!Validate(next)) return;
  mParam = next;
  // The writer thread starts with the first download, outside the frames that receive it; one that
  // cannot start makes the download's file an error.
  if (!mWriter.Start()) std::fprintf(stderr, "URL services: no thread to write downloads\n");
  Begin();
}

bool CURLFileDownloader::Validate(THTTPGetParam& param) {
  NormaliseServerPath(param.mServerAbsolutePath);
  if (param.mAddress.empty()) {
    Refuse(mGameStates, "Address is empty");
    return false;
  }
  if (!IsPlainDataName(param.mDestinationFile.c_str())) {
    Refuse(mGameStates, "File name is invalid");
    return false;
  }
  const char* why = CheckRequestPieces(param.mAddress, param.mPort, param.mServerAbsolutePath, param.mServerFile);
  if (!why && HasLineBreak(param.mTimeStamp)) why = "Request is invalid";
  if (why) {
    Refuse(mGameStates, why);
    return false;
  }
  return true;
}

void CURLFileDownloader::SetupHost() {
  mHost = mParam.mAddress;
  mPort = mParam.mPort;
}

bool CURLFileDownloader::DestinationExists() const {
  char path[1024];
  return DataPath(mParam.mDestinationFile.c_str(), "", path, s32(sizeof path)) && sal::PathExists(path);
}

void CURLFileDownloader::BuildRequest(dtl::vector<TText>& pieces) const {
  FileRequestHead("GET", mParam.mAddress, mParam.mPort, mParam.mServerAbsolutePath, mParam.mServerFile, pieces);
  // The stored copy is the one the stamp speaks of: without it the file is fetched whole.
  if (!mParam.mTimeStamp.empty() && DestinationExists()) {
    TText since("If-Modified-Since: ");
    since.append(mParam.mTimeStamp);
    since.append("\r\n");
    pieces.push_back(since);
  }
  pieces.push_back(TText("\r\n"));
}

bool CURLFileDownloader::SendRequest() {
  dtl::vector<TText> pieces;
  BuildRequest(pieces);
  return SendPieces(pieces);
}

CURLFileDownloader::~CURLFileDownloader() { StopWriter(); }

void CURLFileDownloader::End() {
  CURLService::End();
  StopWriter();
}

void CURLFileDownloader::StopWriter() {
  mWriter.Stop();
  // Stored by the writer but not yet renamed (the download had not reported): not a download.
  if (mPartOpen) sal::FileDelete(mPartPath);
  mPartOpen = false;
}

bool CURLFileDownloader::OpenBody() {
  if (mPartOpen) DropBody();
  mWritten = 0;
  mPartClosed = false;
  if (!DataPath(mParam.mDestinationFile.c_str(), ".part", mPartPath, s32(sizeof mPartPath)) || !mWriter.Open(mPartPath))
    return false;
  mPartOpen = true;
  return true;
}

bool CURLFileDownloader::WriteBody(const u8* data, u32 n) {
  // The answer's bound (64 MiB) keeps the count within 32 bits.
  if (!mPartOpen || !mWriter.Write(data, n)) return false;
  mWritten += n;
  return true;
}

bool CURLFileDownloader::BodyPiece(u8*& storage, u32& room) {
  storage = nullptr;
  room = 0;
  return mPartOpen && mWriter.BeginPiece(storage, room);
}

bool CURLFileDownloader::TakeBodyPiece(u32 n) {
  if (!mWriter.EndPiece(n)) return false;
  mWritten += n;
  return true;
}

void CURLFileDownloader::DropBody() {
  // The writer deletes the file it made; the frame does not wait for it. One it had stored already,
  // whose rename was still to come, is deleted here.
  if (mPartOpen && mWriter.Drop()) sal::FileDelete(mPartPath);
  mPartOpen = false;
}

bool CURLFileDownloader::BodyPending() const {
  return mPartOpen && mWriter.GetState() == CPartFileWriter::kWriting;
}

void CURLFileDownloader::BodyWriteError() {
  const char* name = mParam.mDestinationFile.c_str();
  std::fprintf(stderr, "URL services: the download could not be stored as %s\n", name);
  DropBody();
  ReportError("Can't write the file", name);
}

void CURLFileDownloader::OnResponseComplete() {
  char path[1024];
  const char* name = mParam.mDestinationFile.c_str();
  bool ok = DataPath(name, "", path, s32(sizeof path));
  // An empty body never opened the file.
  if (ok && !mPartOpen) ok = OpenBody();
  const char* part = mPartPath;
  if (ok && !mPartClosed) {
    ok = mWriter.Close();
    mPartClosed = ok;
  }
  if (ok) {
    const u32 state = mWriter.GetState();
    // The last pieces are still on their way to the disk: asked again at the next Update.
    if (state == CPartFileWriter::kWriting) return;
    ok = state == CPartFileWriter::kStored && sal::FileRename(part, path);
    // A failed file is the writer's to delete (BodyWriteError drops it); a stored one is closed.
    if (state == CPartFileWriter::kStored) {
      if (!ok) sal::FileDelete(part);
      mPartOpen = false;
    }
  }
  if (!ok) {
    BodyWriteError();
    return;
  }
  std::fprintf(stderr, "URL services: %s stored (%u bytes)\n", name, mWritten);
  ReportSuccess();
}

// ---- checker ----

int CURLFileChecker::Init() {
  mState = kIdle;
  AddTrigger(kDoCheckFile.Get(), dtl::delegate<void()>(this, &CURLFileChecker::OnDoCheckFile));
  return 1;
}

TTypeKey CURLFileChecker::GetTypeId() { return dtl::TypeId<CURLFileChecker>::Id(); }
qot::HashStringNS CURLFileChecker::GetName() { return kCheckerName.Get(); }

void CURLFileChecker::OnDoCheckFile() {
  CSettings* settings = Settings();
  // As for the downloader: a refused request leaves the check under way as it was.
  THTTPGetParam next;
  next.mAddress = Text(settings, kAddress.Get());
  const s32 port = ServedPort(settings);
  next.mServerFile = Text(settings, kServerFile.Get());
  next.mServerAbsolutePath = Text(settings, kServerPath.Get());
  next.mPort = port > 0 && port <= 65535 ? u16(port) : 0;
  if (!Validate(next)) return;
  mParam = next;
  Begin();
}

bool CURLFileChecker::Validate(THTTPGetParam& param) {
  NormaliseServerPath(param.mServerAbsolutePath);
  const char* why = CheckRequestPieces(param.mAddress, param.mPort, param.mServerAbsolutePath, param.mServerFile);
  if (why) {
    Refuse(mGameStates, why);
    return false;
  }
  return true;
}

void CURLFileChecker::SetupHost() {
  mHost = mParam.mAddress;
  mPort = mParam.mPort;
}

void CURLFileChecker::BuildRequest(dtl::vector<TText>& pieces) const {
  FileRequestHead("HEAD", mParam.mAddress, mParam.mPort, mParam.mServerAbsolutePath, mParam.mServerFile, pieces);
  pieces.push_back(TText("\r\n"));
}

bool CURLFileChecker::SendRequest() {
  dtl::vector<TText> pieces;
  BuildRequest(pieces);
  return SendPieces(pieces);
}

void CURLFileChecker::OnResponseComplete() { ReportSuccess(); }

}  // namespace qoz::social::url
