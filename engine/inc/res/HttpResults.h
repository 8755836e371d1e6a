#pragma once
// The HTTP result kinds that read a response as resources: JSON, XML and collected multicast
// answers. The resource module installs them into the runtime's HTTP client when it starts.

namespace qoz::res {

void InstallHttpResultKinds();

}  // namespace qoz::res
