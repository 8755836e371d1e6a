#pragma once
// The debug client's "Screen": rebuilds the server's frame from its block stream (format:
// qot/debug/ScreenStream.h) into one persistent RGB buffer and hands it on at most once a frame.
// Every peer value is checked before use: the description, each block's position, phase and data
// count, and a compressed block must inflate to exactly its count; anything else is dropped.
#include "qot/debug/CDebugService.h"
#include "qot/debug/ScreenStream.h"
#include "qot/net/Net.h"

namespace qoz::qot {
class CCompressedInputStream;
}

namespace qoz::qot::dbg {

struct TMyTextureInfoScreenClientModule {
  u16 mWidth = 0;
  u16 mHeight = 0;
  HashStringNS mFormat;
  const u8* mPixels = nullptr;
};

class CDebugService_ClientScreen : public CDebugService_Client {
 public:
  using TFrameHandler = dtl::delegate<void(const TMyTextureInfoScreenClientModule&)>;

  CDebugService_ClientScreen() = default;
  ~CDebugService_ClientScreen() override;

  bool Init(CDebugMgr* manager);
  void Shutdown() { Detach(); }
  void Detach() override;

  // An empty delegate keeps the one set.
  void SetFrameHandler(const TFrameHandler& handler);
  // "DrawTraza" of the parameters.
  void Configure(const resLock& params) override;
  void OnConnected() override;
  void OnDisconnected() override;
  void Update() override;

  // The two messages as they arrive (public for tools and tests that feed them directly).
  void OnScreenInfo(qotNetConnection& from, const u8* bytes, s32 size);
  void OnScreen(qotNetConnection& from, const u8* bytes, s32 size);

  const TScreenInfo& GetScreenInfo() const { return mInfo; }
  // Null before the first description.
  const u8* GetFrame() const { return mFrame; }
  bool IsFrameChanged() const { return mFrameChanged; }
  bool GetDrawTraza() const { return mDrawTraza; }
  s32 GetFramesLastSecond() const { return mFramesLastSecond; }
  u32 GetBytesLastSecond() const { return mBytesLastSecond; }
  u32 GetHighestFrame() const { return mHighestFrame; }
  u32 GetCurrentBytes() const { return mBytesNow; }
  u32 GetBlockFrame(u32 index) const;
  // The statistics period ends now (as when its 1,000 ms run out).
  void EndStatisticsPeriod();

 private:
  void OnMultiCast(qotNetConnection& from, const u8* bytes, s32 size);
  void FreeBuffers();
  bool Inflate(const u8* data, u32 size, u32 expected);

  TFrameHandler mFrameHandler;
  TScreenInfo mInfo;
  u8* mFrame = nullptr;
  u8* mBlock = nullptr;
  u32* mBlockFrames = nullptr;
  u32 mBlockCount = 0;
  u32 mBlockBytes = 0;
  bool mFrameChanged = false;
  qotNetMsgDesc mScreenInfoMsg;
  qotNetMsgDesc mScreenMsg;
  qotNetMsgDesc mMultiCast;
  qotNetMsgDesc mScreenInfoReceived;
  bool mDrawTraza = false;
  s32 mFramesLastSecond = 0;
  u32 mBytesLastSecond = 0;
  s32 mPreviousHighest = 0;
  u32 mHighestFrame = 0;
  u32 mBytesNow = 0;
  TTimeOut mStatsTimer;
  CCompressedInputStream* mInflater = nullptr;
  bool mSubscribed = false;
};

}  // namespace qoz::qot::dbg
