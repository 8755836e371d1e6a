#pragma once
// qoz::IAppService: a service owned by the application (settings, telephony, game states...), found
// by name or by the type key of its class.
#include "gut/IGameModule.h"

namespace qoz {

class IAppService {
 public:
  IAppService() = default;
  virtual ~IAppService() = default;
  IAppService(const IAppService&) = delete;
  IAppService& operator=(const IAppService&) = delete;

  virtual TTypeKey GetTypeId() = 0;
  virtual qot::HashStringNS GetName() = 0;
};

// The intermediate base of a service class: answers the type key of T.
template <class T>
class TAppService : public IAppService {
 public:
  TTypeKey GetTypeId() override { return dtl::TypeId<T>::Id(); }
  static TTypeKey GetClassType() { return dtl::TypeId<T>::Id(); }
};

}  // namespace qoz
