#pragma once
// The game's bloom: the post-process chain "data/postprocess/common/FastBloom.ppf" on the 3D layer
// "SceneDraw", tuned while running through the global shader values "Bloom Threshold" and
// "Bloom Intensity".

namespace qoz::game {

constexpr const char* kSceneBloomChain = "data/postprocess/common/FastBloom.ppf";
constexpr const char* kSceneBloomChainPacked = "data/postprocess/common/FastBloom.ppf.bin";

// Attaches the chain to the layer unless it has a filter already; true when the layer has one after
// the call. Prints what failed otherwise (no layer, the chain unreadable, no depth targets), and
// the layer draws without bloom.
bool AttachSceneBloom();
// Takes the layer's filter chain away; the layer then draws straight to the screen.
void DetachSceneBloom();

}  // namespace qoz::game
