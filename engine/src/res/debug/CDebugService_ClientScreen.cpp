#include "qot/debug/CDebugService_ClientScreen.h"

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

CDebugService_ClientScreen::~CDebugService_ClientScreen() { CDebugService_ClientScreen::Detach(); }

bool CDebugService_ClientScreen::Init(CDebugMgr* manager) {
  if (!CDebugService::Attach(manager, HashStringNS("Screen"))) {
    Detach();
    return false;
  }
  FreeBuffers();
  mFrameChanged = false;
  mDrawTraza = false;
  mFramesLastSecond = 0;
  mBytesLastSecond = 0;
  mPreviousHighest = 0;
  mHighestFrame = 0;
  mBytesNow = 0;
  mStatsTimer.Start(1000, 0);
  return true;
}

void CDebugService_ClientScreen::Detach() {
  OnDisconnected();
  FreeBuffers();
  if (mInflater) cfg::DestroyObject(0, mInflater);
  mInflater = nullptr;
  mFrameHandler = TFrameHandler();
  CDebugService::Detach();
}

void CDebugService_ClientScreen::FreeBuffers() {
  if (mFrame) mem::Free(mFrame, nullptr);
  if (mBlock) mem::Free(mBlock, nullptr);
  if (mBlockFrames) mem::Free(mBlockFrames, nullptr);
  mFrame = mBlock = nullptr;
  mBlockFrames = nullptr;
  mBlockCount = mBlockBytes = 0;
  mInfo = TScreenInfo();
}

void CDebugService_ClientScreen::SetFrameHandler(const TFrameHandler& handler) {
  if (handler) mFrameHandler = handler;
}

void CDebugService_ClientScreen::Configure(const resLock& params) {
  mDrawTraza = params.DictFind("DrawTraza").AsUInt(mDrawTraza ? 1 : 0) != 0;
}

void CDebugService_ClientScreen::OnConnected() {
  if (mSubscribed) return;
  mScreenInfoReceived = GetMsgDesc("MsgScreenInfoRecieved", nullptr);
  mMultiCast = RegisterRawHandler("MsgPruebaMultiCast", TRawHandler(this, &CDebugService_ClientScreen::OnMultiCast));
  mScreenInfoMsg = RegisterRawHandler("MsgScreenInfo", TRawHandler(this, &CDebugService_ClientScreen::OnScreenInfo));
  mScreenMsg = RegisterRawHandler("MsgScreen", TRawHandler(this, &CDebugService_ClientScreen::OnScreen));
  mSubscribed = true;
}

void CDebugService_ClientScreen::OnDisconnected() {
  if (!mSubscribed) return;
  UnregisterRawHandler(mMultiCast, TRawHandler(this, &CDebugService_ClientScreen::OnMultiCast));
  UnregisterRawHandler(mScreenInfoMsg, TRawHandler(this, &CDebugService_ClientScreen::OnScreenInfo));
  UnregisterRawHandler(mScreenMsg, TRawHandler(this, &CDebugService_ClientScreen::OnScreen));
  mMultiCast = mScreenInfoMsg = mScreenMsg = qotNetMsgDesc();
  mSubscribed = false;
}

void CDebugService_ClientScreen::OnMultiCast(qotNetConnection&, const u8*, s32) {}

u32 CDebugService_ClientScreen::GetBlockFrame(u32 index) const {
  return index < mBlockCount ? mBlockFrames[index] : 0;
}

void CDebugService_ClientScreen::OnScreenInfo(qotNetConnection&, const u8* bytes, s32 size) {
  TScreenInfo info;
  if (!TScreenInfo::Read(bytes, size, info)) return;
  FreeBuffers();
  const u32 blocks = u32(info.mBlocksX) * info.mBlocksY;
  const u32 blockBytes = u32(info.mWidth / info.mBlocksX) * u32(info.mHeight / info.mBlocksY) * 3;
  mFrame = static_cast<u8*>(mem::Alloc(info.mFrameBytes, 0, nullptr));
  mBlockFrames = static_cast<u32*>(mem::Alloc(blocks * 4, 0, nullptr));
  mBlock = static_cast<u8*>(mem::Alloc(blockBytes, 0, nullptr));
  if (!mFrame || !mBlockFrames || !mBlock) {
    FreeBuffers();
    return;
  }
  sal::MemSet(mFrame, 0, info.mFrameBytes);
  sal::MemSet(mBlockFrames, 0, blocks * 4);
  mInfo = info;
  mBlockCount = blocks;
  mBlockBytes = blockBytes;
  SendRawToAll(mScreenInfoReceived, nullptr, 0, 0);
  mHighestFrame = 0;
  mPreviousHighest = 0;
}

bool CDebugService_ClientScreen::Inflate(const u8* data, u32 size, u32 expected) {
  if (!mInflater) mInflater = cfg::CreateObject<CCompressedInputStream>(0);
  if (!mInflater) return false;
  CMemInputStream source(data, size);
  mInflater->SetSource(&source);
  bool ok = mInflater->GetSource() != nullptr && mInflater->Read(mBlock, expected) == expected;
  // Exactly that count: nothing may follow it.
  u8 more = 0;
  ok = ok && mInflater->Read(&more, 1) == 0 && !mInflater->HasError();
  mInflater->SetSource(nullptr);
  return ok;
}

void CDebugService_ClientScreen::OnScreen(qotNetConnection&, const u8* bytes, s32 size) {
  TScreenBlockHeader header;
  if (!mFrame || !TScreenBlockHeader::Read(bytes, size, header)) return;
  if (header.mColumn >= mInfo.mBlocksX || header.mRow >= mInfo.mBlocksY) return;
  const u32 index = u32(header.mRow) * mInfo.mBlocksX + header.mColumn;
  if (header.mFrame <= mBlockFrames[index]) {
    mBytesNow += u32(size);
    return;
  }
  const bool sub2 = (header.mFlags & eScreenBlock_Sub2) != 0;
  const bool sub3 = (header.mFlags & eScreenBlock_Sub3) != 0;
  if (sub2 && sub3) return;
  const u32 step = sub3 ? 3 : (sub2 ? 2 : 1);
  if (step > 1 && header.mPhase >= step * step) return;
  const u32 bw = mInfo.mWidth / mInfo.mBlocksX;
  const u32 bh = mInfo.mHeight / mInfo.mBlocksY;
  if (header.mDataSize != GetScreenPhaseBytes(bw, bh, step, header.mPhase)) return;
  const u8* data = bytes + kScreenBlockHeaderBytes;
  const u32 length = u32(size) - kScreenBlockHeaderBytes;
  if (header.mFlags & eScreenBlock_Compressed) {
    if (header.mDataSize && !Inflate(data, length, header.mDataSize)) return;
    data = mBlock;
  } else if (length != header.mDataSize) {
    return;
  }
  mBlockFrames[index] = header.mFrame;
  if (header.mFrame > mHighestFrame) mHighestFrame = header.mFrame;
  u32 r0 = 0, c0 = 0;
  if (step > 1) GetScreenPhaseOffset(step, header.mPhase, r0, c0);
  const u32 left = u32(header.mColumn) * bw;
  const u32 top = u32(header.mRow) * bh;
  const u32 stride = u32(mInfo.mWidth) * 3;
  const u8* in = data;
  if (header.mDataSize) {
    for (u32 r = r0; r < bh; r += step) {
      u8* out = mFrame + (top + r) * stride + (left + c0) * 3;
      for (u32 c = c0; c < bw; c += step, out += 3 * step, in += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
  }
  mFrameChanged = true;
  mBytesNow += u32(size);
}

void CDebugService_ClientScreen::EndStatisticsPeriod() {
  mFramesLastSecond = s32(mHighestFrame) - mPreviousHighest;
  mBytesLastSecond = mBytesNow;
  mPreviousHighest = s32(mHighestFrame);
  mBytesNow = 0;
  mStatsTimer.Restart();
}

void CDebugService_ClientScreen::Update() {
  if (mFrameChanged) {
    mFrameChanged = false;
    if (mFrameHandler) {
      TMyTextureInfoScreenClientModule frame;
      frame.mWidth = mInfo.mWidth;
      frame.mHeight = mInfo.mHeight;
      frame.mFormat = HashStringNS("R8G8B8");
      frame.mPixels = mFrame;
      mFrameHandler(frame);
    }
  }
  if (mStatsTimer.HasExpired()) EndStatisticsPeriod();
}

}  // namespace qoz::qot::dbg
