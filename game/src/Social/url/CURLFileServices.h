#pragma once
// The file downloader ("DoGetFile": GET of one file, stored in the writable data folder, with an
// optional If-Modified-Since) and the file checker ("DoCheckFile": HEAD of one file). Their
// parameters come from the settings ("HTTPGet..." keys); a piece that would change the request's
// shape (CR or LF) or lead the stored file out of its folder (a separator, "." or "..") is refused
// before anything is sent. A download is written under a temporary name, checked against the body
// it came from and then renamed into place, so a file that cannot be written whole is reported as
// "URL_Service_Error" and an older copy is never left half replaced. The body goes to the temporary
// file as it arrives, so a large download is never held in memory nor written in one frame; the
// file is made and written by the downloader's writer thread (CPartFileWriter), so a frame pays for
// the reading only (the body is received straight into the writer's queue), and the outcome comes
// once the last piece is on disk.
#include "Social/url/CPartFileWriter.h"
#include "Social/url/CURLService.h"

namespace qoz::social::url {

class CURLFileDownloader final : public CURLService {
 public:
  struct THTTPGetParam {
    TText mAddress;
    u16 mPort = 0;
    TText mServerAbsolutePath;
    TText mServerFile;
    TText mDestinationFile;
    TText mTimeStamp;
  };

  explicit CURLFileDownloader(CGameStates* states) : CURLService(states) {}
  ~CURLFileDownloader() override;
  int Init() override;
  // Also stops the writer thread; a ".part" of a download that did not end is deleted.
  void End() override;
  TTypeKey GetTypeId() override;
  NS GetName() override;

  // The start handler: reads the parameters and starts the exchange when they are valid.
  void OnDoGetFile();
  const THTTPGetParam& GetParam() const { return mParam; }
  // The request's pieces, as sent (tests read them).
  void BuildRequest(dtl::vector<TText>& pieces) const;
  // Whether the stored file exists (the conditional header is sent only then).
  bool DestinationExists() const;
  // The thread that writes the ".part" (tests wait on it).
  const CPartFileWriter& GetWriter() const { return mWriter; }

 protected:
  bool SendRequest() override;
  void OnResponseComplete() override;
  void SetupHost() override;
  bool ExpectsBody() override { return true; }
  u32 GetMaxBody() const override { return CHttpAnswer::kMaxDownloadBytes; }
  bool StreamsBody() const override { return true; }
  bool OpenBody() override;
  bool WriteBody(const u8* data, u32 n) override;
  void DropBody() override;
  bool BodyPiece(u8*& storage, u32& room) override;
  bool TakeBodyPiece(u32 n) override;
  // The writer thread is woken once a frame, after the reading.
  void HoldBody(bool hold) override {
    if (hold) mWriter.Hold();
    else mWriter.Release();
  }
  void BodyWriteError() override;
  // Without its thread the download reads on, to fail at its first piece.
  u32 BodyRoom(u32 minPiece) const override {
    return mWriter.IsRunning() ? mWriter.GetRoom(minPiece) : kReadPerUpdate;
  }
  bool BodyPending() const override;

 private:
  // Checks and completes the parameters of a request (refusing it when they are not valid).
  bool Validate(THTTPGetParam& param);
  void StopWriter();
  THTTPGetParam mParam;
  CPartFileWriter mWriter;
  bool mPartOpen = false;    // this download's ".part" is asked for and neither renamed nor dropped
  bool mPartClosed = false;  // its closing is queued
  u32 mWritten = 0;
  char mPartPath[1040] = "";  // the ".part" the writer was given
};

class CURLFileChecker final : public CURLService {
 public:
  struct THTTPGetParam {
    TText mAddress;
    u16 mPort = 0;
    TText mServerAbsolutePath;
    TText mServerFile;
  };

  explicit CURLFileChecker(CGameStates* states) : CURLService(states) {}
  int Init() override;
  TTypeKey GetTypeId() override;
  NS GetName() override;

  void OnDoCheckFile();
  const THTTPGetParam& GetParam() const { return mParam; }
  void BuildRequest(dtl::vector<TText>& pieces) const;

 protected:
  bool SendRequest() override;
  void OnResponseComplete() override;
  void SetupHost() override;
  bool ExpectsBody() override { return false; }
  u32 GetMaxBody() const override { return CHttpAnswer::kMaxJsonBytes; }
  bool IsHeadRequest() const override { return true; }

 private:
  bool Validate(THTTPGetParam& param);
  THTTPGetParam mParam;
};

// The shared checks: the folder part made absolute ("" → "/", a leading and a trailing "/"), and
// the pieces' shapes. Each answers the error message for the settings, or null when valid.
void NormaliseServerPath(CURLService::TText& path);
const char* CheckRequestPieces(const CURLService::TText& address, u32 port, const CURLService::TText& path,
                               const CURLService::TText& file);
// A plain name of the data folder: not empty, no separator, not "." or "..", no CR, LF or other
// control byte.
bool IsPlainDataName(const char* name);

}  // namespace qoz::social::url
