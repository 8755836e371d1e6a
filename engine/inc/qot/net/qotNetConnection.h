#pragma once
// The public handle of a message connection: one counted pointer to a connection object. The
// connection kinds and their operations come with the connections themselves; this is the part
// that message handlers already carry.
#include "qot/types.h"

namespace qoz {

namespace qot {

// The base of every message connection, counted by its handles.
class CNetConnection {
 public:
  virtual ~CNetConnection() = default;
  // Drops one reference; the connection is destroyed with the last.
  virtual void Release() = 0;

  s32 mRefCount = 0;
};

}  // namespace qot

class qotNetConnection {
 public:
  qotNetConnection() = default;
  explicit qotNetConnection(qot::CNetConnection* connection) : mConnection(connection) {
    if (mConnection) ++mConnection->mRefCount;
  }
  qotNetConnection(const qotNetConnection& other) : qotNetConnection(other.mConnection) {}
  qotNetConnection& operator=(const qotNetConnection& other) {
    if (other.mConnection) ++other.mConnection->mRefCount;
    Reset();
    mConnection = other.mConnection;
    return *this;
  }
  ~qotNetConnection() { Reset(); }

  void Reset() {
    qot::CNetConnection* connection = mConnection;
    mConnection = nullptr;
    if (connection) connection->Release();
  }
  bool IsValid() const { return mConnection != nullptr; }
  qot::CNetConnection* Get() const { return mConnection; }
  bool operator==(const qotNetConnection& other) const { return mConnection == other.mConnection; }

 private:
  qot::CNetConnection* mConnection = nullptr;
};

}  // namespace qoz
