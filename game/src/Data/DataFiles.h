#pragma once
// Shared by the data readers (entity descriptions, the shop): locking a data file through the
// application's engine, the check that keeps file references from data inside the mounted data
// roots, and owned texts.
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

// The root of the file's resource, through the application's engine when there is one, else
// through the resource manager; empty when it cannot be loaded.
resLock LockDataFile(const resFileId& file);

// A file named by data stays relative to the mounted roots: no absolute folder, drive or device
// path, and no ".." component.
bool IsConfinedDataFile(const resFileId& file);
// The cell as a file id (file cell, path text or id). False for a cell that gives no file or names
// one outside the data roots; an empty lock gives true with an empty file.
bool ReadDataFile(const resLock& cell, resFileId* out);

// Owned texts from the engine allocator; null gives null.
char* CopyText(const char* text);
void FreeText(char* text);
// Replaces *slot by a copy of text.
void ReplaceText(char** slot, const char* text);
// Copies at most capacity - 1 characters and always terminates: names are cut, never left unwritten.
void CopyTextCut(char* out, u32 capacity, const char* text);

}  // namespace qoz::game
