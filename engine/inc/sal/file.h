#pragma once
// Native files and folder iteration. A file lives in a salHandle tagged as qoz::file whose
// payload is the open stream; an empty handle is a closed file.
#include "sal/TDateTime.h"
#include "sal/types.h"
#include "sal/Handle.h"

namespace qoz::sal {

enum EFileMode : int {
  FILE_MODE_READ = 0,         // "rb": reading only
  FILE_MODE_READ_WRITE = 1,   // "r+b": reading and writing an existing file
  FILE_MODE_WRITE = 2,        // "wb": writing a new or truncated file
  FILE_MODE_APPEND = 3,       // "a+b": reading anywhere, every write at the end
};

enum EFileOrigin : int {
  FILE_ORIGIN_CURRENT = 0,
  FILE_ORIGIN_START = 1,
  FILE_ORIGIN_END = 2,
};

// Opens in binary mode; any other mode fails. On failure the handle is left as it was.
bool FileOpen(salHandle& handle, const char* path, int mode);
// 0 for an empty handle, else the close's result; the handle is emptied.
int FileClose(salHandle& handle);
// The count read or written (fewer at the end of the file; 0 for an empty handle). Writes are
// flushed to the system before returning.
int FileRead(salHandle& handle, void* buffer, int n);
int FileWrite(salHandle& handle, const void* data, int n);
// true when the seek succeeded; an origin outside 0..2 moves nothing and answers true.
bool FileSeek(salHandle& handle, s32 offset, int origin);
// The same; the third argument is not read.
bool FileSeek(salHandle& handle, s32 offset, s32 unused, int origin);
// The current position; -1 for an empty handle.
int FileTell(salHandle& handle);
// The size in bytes; the position is left where it was.
u32 FileGetSize(salHandle& handle);
// The modification time in local time, packed; the zero value for an empty handle.
TDateTime FileGetDate(salHandle& handle);
TDateTime FileGetTime(TDateTime& out, salHandle& handle);
// What tells one version of a file from another: the modification and status-change times in
// nanoseconds since 1970, the size, and the file's identity on its volume.
struct TFileStamp {
  u64 mModifiedNs = 0;
  u64 mChangedNs = 0;
  u64 mSize = 0;
  u64 mInode = 0;
  u64 mDevice = 0;

  bool operator==(const TFileStamp&) const = default;
};
// false for an empty handle or when the system cannot say.
bool FileGetStamp(salHandle& handle, TFileStamp& out);
// The wall clock on the file times' scale (nanoseconds since 1970).
u64 FileClockNowNs();
// 0 when the file was removed, 1 when it could not be.
int FileDelete(const char* path);
// Moves a file to another name on the same volume, replacing what is there in one step; true on
// success. Savers write a new file beside the old one and rename it into place, so that a
// failed save never leaves a half-written file under the old name.
bool FileRename(const char* from, const char* to);
// The bytes as the whole file, which only its owner may read or write (mode 0600, also when it
// existed with another mode); true when every byte was written.
bool FileWritePrivate(const char* path, const void* data, int n);
// Whether the file exists and nobody but its owner may read, write or run it (no group or other
// bits): where keys are read from.
bool IsOwnerOnlyFile(const char* path);
// Removes the file, or the folder with everything in it; links are removed, never followed. true
// when nothing is left at the path.
bool RemoveTree(const char* path);
// One folder, mode 0777 before the umask; parents are not created. true on success.
bool MakeDir(const char* path);
// Whether anything (a file or a folder, links followed) has that path.
bool PathExists(const char* path);
// Whether what the path names, every link followed, lies in the folder root (its links followed
// too). A path not there yet is judged by its deepest existing folder, as creating it would place
// it; a name that is a link leading nowhere counts as outside (writing to it would create the
// link's target), and so does a path with a ".." component.
bool PathStaysBelow(const char* path, const char* root);
// The path below root (an existing folder) whose components equal those of relative (separated
// by '/') ignoring ASCII case: a component is taken as it stands when it exists, otherwise from
// one listing of its folder. Two entries differing only in case are both matches: the first in
// byte order is taken and ambiguous set. Components "." and ".." are refused, so the answer never
// leaves root. Written as root "/" path into out; 0 when nothing matches or the path does not fit,
// 1 when it was found.
int FindPathIgnoringCase(const char* root, const char* relative, char* out, s32 size, bool* ambiguous);
// The process's working folder written into the buffer; null when it does not fit.
char* GetCwd(char* buffer, s32 size);
inline char* GetCurrentDir(char* buffer, s32 size) { return GetCwd(buffer, size); }

struct TDirState;

// A folder walk; an entry is current while IsValid(). "." and ".." are never reported.
struct TDirIterator {
  const void* mType = nullptr;
  TDirState* mState = nullptr;

  bool IsValid() const { return mType != nullptr; }
};

// Starts a walk and reads the first entry; true when one is current. A folder that cannot be
// opened, or holds nothing but "." and "..", ends the walk at once.
bool DirOpen(TDirIterator& it, const char* path);
// Moves to the next entry or ends the walk (releasing everything); true while one is current.
bool DirNext(TDirIterator& it);
void DirClose(TDirIterator& it);
// The current entry opens as a folder (links followed).
bool DirIsDirectory(const TDirIterator& it);
// The current entry's name (at most 1,023 characters); "" when none is current.
const char* DirGetName(const TDirIterator& it);

inline bool FolderOpen(TDirIterator& it, const char* path) { return DirOpen(it, path); }
inline bool FolderNext(TDirIterator& it) { return DirNext(it); }
inline void FolderClose(TDirIterator& it) { DirClose(it); }
inline bool FolderIsFolder(const TDirIterator& it) { return DirIsDirectory(it); }
inline const char* FolderEntryName(const TDirIterator& it) { return DirGetName(it); }

}  // namespace qoz::sal
