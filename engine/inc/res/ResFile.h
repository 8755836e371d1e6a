#pragma once
// Reading and writing resources: binary resources by file id through the engine's file system or
// on a stream the caller opened, and text resources parsed into a loaded resource.
#include "qot/streams/ECompression.h"
#include "qot/streams/IInputStream.h"
#include "qot/streams/IOutputStream.h"
#include "res/CRes.h"
#include "res/ECompressionType.h"
#include "res/EditRes.h"
#include "res/resFileId.h"

namespace qoz::res {

// Resources that measure this much or more are written straight to the file, uncompressed,
// rather than through a copy in memory.
constexpr u32 kDirectSaveBytes = 32u << 20;

// False for an empty file id (the file system is not asked), a file that cannot be opened (one
// reader at a time) or a file that is not a readable binary resource.
bool LoadResFile(const resFileId& id, CRes& res);
// A binary resource from the stream's position.
bool LoadResStream(qot::IInputStream* stream, CRes& res);

// Writes the resource as a binary file. The file is written under a temporary name beside the
// old one and renamed into place only when every byte was written, so that a save that fails
// (a full disk, a missing folder) leaves the old file as it was. False when anything failed.
bool SaveResFile(const resFileId& id, const CRes& res, ECompressionType compression,
                 qot::ECompressionLevel level = qot::kCompressionNormal);
bool SaveResStream(qot::IOutputStream* stream, const CRes& res, ECompressionType compression,
                   qot::ECompressionLevel level = qot::kCompressionNormal);
// Flattens the tree from its root and writes it; false, with nothing written, when it cannot be
// flattened.
bool SaveEditResStream(qot::IOutputStream* stream, EditRes& res, ECompressionType compression,
                       qot::ECompressionLevel level = qot::kCompressionNormal);

// Parses one text resource from the stream into a temporary editable resource and flattens it
// into the resource; false (the resource untouched) when either fails.
bool ParseTextToRes(qot::IInputStream* stream, CRes& res);

}  // namespace qoz::res
