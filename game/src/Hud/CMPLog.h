#pragma once
// The match log ("MultiplayerLog"): a short stack of lines announcing kills, head shots, suicides and
// players joining and leaving. Each line is rendered into a texture once; the oldest stays for
// "message_time", then fades out while the lines below slide up into its place. The wording comes from
// the translation keys "MPLOG_KILLS", "MPLOG_HEADSHOT", "MPLOG_AUTOKILL", "MPLOG_CONNECTED" and
// "MPLOG_DISCONNECTED", each with "%s" where a name goes.
#include "Data/CGameParams.h"
#include "Game/WeakPtr.h"
#include "Hud/CHUDElement.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"

namespace qoz {
class CTranslate;
}

namespace qoz::game {

struct TMsgPlayerKilled;
struct TMsgPlayerCreated;
struct TMsgPlayerLost;

class CMPLog final : public CHUDElement {
 public:
  // A line is cut to this many bytes.
  static constexpr u32 kLineSize = 256;
  // Lines waiting beyond this many are dropped, the oldest waiting one first: events may come faster
  // than lines run out, and each holds a texture.
  static constexpr u32 kMaxLines = 64;
  // Players remembered as announced; the oldest is forgotten past this many.
  static constexpr u32 kMaxKnownPlayers = 256;
  // Where each line of the log also goes as text (the program prints it: a run without a screen says
  // what its log showed).
  using TReportSink = void (*)(const char* text, bool error);
  static void SetReportSink(TReportSink sink);

  class Data : public CWeakRefTarget {
   public:
    struct TMessage {
      gfxGuiSpriteDesc mSprite;
      s32 mWidth = 0;
      s32 mHeight = 0;
      s32 mTimeLeft = 0;
    };

    Data(IHUDDrawer* drawer, const resLock& config);

    void OnPlayerKilled(const TMsgPlayerKilled* msg, CChannel* channel);
    void OnPlayerConnected(const TMsgPlayerCreated* msg);
    void OnPlayerLost(const TMsgPlayerLost* msg);
    void AddLine(const char* text);
    const char* Translate(const char* key) const;
    // A player by the name its profile gives it; one without a profile by the language's word for a player.
    const char* NameOf(const qotNetInt64& id) const;

    IHUDDrawer* mDrawer = nullptr;
    s32 mMessageTime = 0;
    s32 mFadeTime = 0;
    s32 mMaxLines = 0;
    dtl::vector<TMessage> mLines;
    dtl::vector<qotNetInt64> mKnownPlayers;
    CTranslate* mTranslate = nullptr;
    TMatchConfig mMatchConfig;
    float mColour[3] = {0.0f, 0.0f, 0.0f};
    s32 mFont = 0;
  };

  CMPLog(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
         IHUDDrawer* drawer);
  ~CMPLog() override;

  void Update(u32 elapsedMs) override;
  // The log stays at its "position".
  void SetPosition(const GVec2<float>& position) override { (void)position; }
  const GVec2<float>& GetPosition() const override { return kOrigin; }
  void Reset() override {}

  const Data& GetData() const { return *mData; }

 private:
  static const GVec2<float> kOrigin;
  Data* mData = nullptr;
  GVec2<float> mLogPosition{0.0f, 0.0f};
};

CHUDElement* CreateMPLog(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                         IHUDDrawer* drawer);

}  // namespace qoz::game
