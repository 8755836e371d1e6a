#pragma once
// Scene nodes read from and written to their descriptions, and node trees read under a frame. A
// group file holds its tree under "Scene"; every node may hold its children under "Childs", each
// made by its "Type":
//   { .Scene { .Childs {
//       .Crate { .Type Object .Properties { .Flags [ Visible Cullable ] .Position [ 1 0 0 ] .Scale [ 2 2 2 ] }
//                .Visuals { .body { .Materials { ... } .Mesh { .PrimType Box } } } }
//       .Eye   { .Type Camera .Properties { .fov 1.2 .near 0.5 .far 300 } }
//       .Wall  { .Type Occluder .Properties { .Height 3 .Vertices #f32[ 0 0 0  4 0 0 ] } } } } }
// Readers take (description, node, the same node's description in the previously loaded file or an
// empty lock, task queue) and apply what they can: a missing key keeps the node's value, and false
// says something was not applied. Given the previous description, a subtree whose digest did not
// change is left alone. Writers serve the tools that save edited groups.
//
// Descriptions are outside input: node trees nest at most kMaxNodeDepth deep, every value is checked
// before use, and the work of a read is bounded by the size of the description.
#include "gfx/api/CScnFrame.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/CEditResRef.h"
#include "res/resLock.h"

namespace qoz::gfx {

class CScnCam;
class CScnGrp;
class CScnObj;
class CScnOccluder;

// Resource files nest at most 512 levels and a node takes two ("Childs", then the node): every tree
// a file can carry reads, and only trees built deeper in memory are refused.
constexpr u32 kMaxNodeDepth = 256;
// Visuals one object description may list.
constexpr u32 kMaxObjectVisuals = 1024;

bool LoadFrameDesc(const resLock& desc, CScnFrame& frame, const resLock& previous, const qotTaskQueue& queue);
bool LoadNodeDesc(const resLock& desc, CScnNode& node, const resLock& previous, const qotTaskQueue& queue);
bool LoadCameraDesc(const resLock& desc, CScnCam& camera, const resLock& previous, const qotTaskQueue& queue);
// Lights: intensity and flicker, then by "LightType" the directional, point or irradiance volume part.
bool LoadLightDesc(const resLock& desc, CScnNode& light, const resLock& previous, const qotTaskQueue& queue);
// With a valid queue the visuals load in a "LoadVisuals" task, one a step; otherwise at once.
bool LoadObjectDesc(const resLock& desc, CScnObj& object, const resLock& previous, const qotTaskQueue& queue);
// The object and the nodes under it read as LoadObjectDesc reads them, every visual left out: what a
// program without a device keeps of a model (the frames that aiming and attachments look up).
bool LoadObjectNodes(const resLock& desc, CScnObj& object);
bool LoadOccluderDesc(const resLock& desc, CScnOccluder& occluder, const resLock& previous);
// The group's node tree from its "Scene"; without "Scene" the group is emptied. With the group
// contents deferred nothing is read.
bool LoadGroupDesc(const resLock& desc, CScnGrp& group, const resLock& previous, const qotTaskQueue& queue);

// The children of "Childs" under the parent: existing ones of the same name and kind read again,
// missing ones made, those no longer listed detached. False when a child could not be read.
bool LoadNodeChildren(const resLock& desc, CScnFrame& parent, const resLock& previous, const qotTaskQueue& queue);
// The node the child description's "Type" makes, read; null when nothing was made or it did not read
// (tried, when given, tells which).
CScnFrame* CreateNodeFromDesc(const qot::HashStringNS& name, const resLock& desc, const resLock& previous,
                              const qotTaskQueue& queue, CScnFrame& parent, bool* tried = nullptr);

bool SaveFrameDesc(CScnFrame& frame, res::CEditResRef& dict);
bool SaveNodeDesc(CScnNode& node, res::CEditResRef& dict);
bool SaveCameraDesc(CScnCam& camera, res::CEditResRef& dict);
bool SaveLightDesc(CScnNode& light, res::CEditResRef& dict);
bool SaveObjectDesc(CScnObj& object, res::CEditResRef& dict);
bool SaveOccluderDesc(CScnOccluder& occluder, res::CEditResRef& dict);

// Visual loads still queued when their queue is dropped (a cancelled group load) let go of what
// they hold.
void ForgetVisualLoads(const qotTaskQueue& queue);
// Every visual load still queued anywhere (the module's shutdown).
void ForgetAllVisualLoads();

}  // namespace qoz::gfx
