#pragma once
// "Screen": the debug server's screen stream. At most every "MaxMili" ms, and only while a client
// acknowledged the frame description ("MsgScreenInfoRecieved"), it captures the frame through the
// capture source the engine installs, cuts it into a grid of blocks, optionally sends only every
// 2nd or 3rd pixel of every block in a rotating pattern ("MatrixBloques") and optionally
// compresses each block with zlib level 1 ("ComprimirBloques"), one "MsgScreen" per block to every
// ready client (format: qot/debug/ScreenStream.h). The grid is fixed when the source is installed.
#include "qot/debug/CDebugService.h"
#include "qot/debug/ScreenStream.h"
#include "qot/net/Net.h"

namespace qoz::qot {
class CDynamicMemOutputStream;
class CCompressedOutputStream;
}  // namespace qoz::qot

namespace qoz::qot::dbg {

class CDebugService_ServerScreen : public CDebugService_Server {
 public:
  struct TScreenSendInfo {
    qotNetConnection mConnection;
    bool mReady = false;
  };

  static constexpr s32 kDefaultMaxMili = 30;
  static constexpr u16 kDefaultBlocks = 8;

  CDebugService_ServerScreen() = default;
  ~CDebugService_ServerScreen() override;

  bool Init(CDebugMgr* manager);
  void Shutdown() { Detach(); }
  void Detach() override;
  bool IsInitialised() const { return mInitialised; }

  // Calls the source once to learn the frame's size and fixes the grid and the buffers; an empty
  // delegate changes nothing. Every later capture of another size is skipped.
  void SetCaptureSource(const TScreenCaptureSource& source);
  bool HasCaptureSource() const { return bool(mCapture); }

  // "Params" of the configuration: "ComprimirBloques", "MatrixBloques", "NumBlocksX", "NumBlocksY",
  // "MaxMili", "DrawTraza".
  void Configure(const resLock& params) override;
  void OnSubscribed(qotNetConnection& connection) override;
  void RemoveSubscriber(const qotNetConnection& connection) override;
  void SetEnabled(bool enabled) override;
  void Update() override;
  bool FillProperties(CPropTable& table) override;
  bool ApplyProperties(const CPropTable& table) override;

  // One capture and its blocks now, whatever the timer says.
  void CaptureAndSend();
  // The "MsgScreen" of one block of a frame of the installed size (4 bytes a pixel, rows top first)
  // in the current frame and phase: its length (0 for none); the bytes stay in GetMessage() until
  // the next block.
  s32 BuildBlock(const u8* pixels, u32 bx, u32 by);
  const u8* GetMessage() const { return mMessage; }
  // The next frame number and phase.
  void AdvanceFrame();

  const TScreenInfo& GetScreenInfo() const { return mInfo; }
  const dtl::vector<TScreenSendInfo>& GetClients() const { return mClients; }
  u32 GetFrameNumber() const { return mFrame; }
  u8 GetPhase() const { return mPhase; }
  u32 GetBlockBytes() const { return mBlockBytes; }
  // The statistics of the last whole second, read by the debug server module's line.
  s32 GetLastFrames() const { return mLastFrames; }
  s32 GetLastBytes() const { return mLastBytes; }
  s32 GetCurrentFrames() const { return mFrames; }
  s32 GetCurrentBytes() const { return mBytes; }
  bool GetDrawTraza() const { return mDrawTraza; }
  bool GetCompress() const { return mCompress; }
  u32 GetMatrix() const { return mMatrix; }
  s32 GetMaxMili() const { return mMaxMili; }
  u16 GetNumBlocksX() const { return mNumBlocksX; }
  u16 GetNumBlocksY() const { return mNumBlocksY; }
  void SetDrawTraza(bool on) { mDrawTraza = on; }
  void SetCompress(bool on) { mCompress = on; }
  void SetMatrix(u32 matrix) { mMatrix = matrix; }
  void SetMaxMili(s32 ms);
  void SetNumBlocks(u16 x, u16 y) {
    mNumBlocksX = x;
    mNumBlocksY = y;
  }
  // The statistics period ends now (as when its 1,000 ms run out).
  void EndStatisticsPeriod();

 private:
  void OnScreenInfoReceived(qotNetConnection& from, const u8* bytes, s32 size);
  void SendBlock(u32 bx, u32 by);
  bool AnyReady() const;
  void FreeBuffers();
  void FreeFrame();

  bool mInitialised = false;
  qotNetMsgDesc mScreenInfoMsg;
  qotNetMsgDesc mScreenInfoReceived;
  qotNetMsgDesc mScreenMsg;
  qotNetMsgDesc mMultiCast;
  dtl::vector<TScreenSendInfo> mClients;
  TScreenCaptureSource mCapture;
  CDynamicMemOutputStream* mCompressed = nullptr;
  CCompressedOutputStream* mZip = nullptr;
  u8* mFramePixels = nullptr;
  u8* mBlock = nullptr;
  u8* mMessage = nullptr;
  u32 mMessageCapacity = 0;
  u32 mBlockBytes = 0;
  u32 mFrame = 0;
  TTimeOut mCaptureTimer;
  TTimeOut mStatsTimer;
  TScreenInfo mInfo;
  u8 mPhase = 0;
  s32 mLastFrames = 0;
  s32 mLastBytes = 0;
  s32 mFrames = 0;
  s32 mBytes = 0;
  bool mDrawTraza = false;
  bool mCompress = false;
  u32 mMatrix = 0;
  s32 mMaxMili = kDefaultMaxMili;
  u16 mNumBlocksX = kDefaultBlocks;
  u16 mNumBlocksY = kDefaultBlocks;
};

}  // namespace qoz::qot::dbg
