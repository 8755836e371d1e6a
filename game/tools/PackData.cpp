// Packs the game's sample content at build time. Every document of data/ is written in the text
// resource form; the program mounts binary resources:
//   - the application configuration becomes a binary resource of the same name beside the package;
//   - every other document goes into the package under the platform's folder, as
//     <platform>/<path without ".txt">.bin ("qzb/bootstrap.states" -> "sgx/qzb/bootstrap.states.bin");
//   - sound files (".wav", ".ogg", ".ogs", ".ogm") go in as they are, under <platform>/<path>
//     ("sounds/shot.wav" -> "sgx/sounds/shot.wav"), up to 64 MiB each.
// A document that does not parse, or a sound file too big or unreadable, stops the build with its
// name. "--from <folder>" takes the files named after it from that folder instead of the source
// folder (the sounds the build generates).
//
// usage: quillbrawler_pack <source folder> <output folder> <platform> <configuration> <package>
//        <document>... [--from <folder> <document>...]...
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qot/io/CFileSystem.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/io/IFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/ResModule.h"
#include "sal/platform.h"

namespace {

namespace fs = std::filesystem;
using namespace qoz;

bool ReadText(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The document's binary form, or false when its text does not parse.
bool Compile(const fs::path& source, qot::CDynamicMemOutputStream& out) {
  std::string text;
  if (!ReadText(source, text)) {
    std::fprintf(stderr, "quillbrawler_pack: cannot read %s\n", source.c_str());
    return false;
  }
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::CRes resource;
  if (!res::ParseTextToRes(&in, resource)) {
    std::fprintf(stderr, "quillbrawler_pack: %s is not a readable text resource\n", source.c_str());
    return false;
  }
  if (!res::SaveResStream(&out, resource, res::ECompressionType::NONE)) {
    std::fprintf(stderr, "quillbrawler_pack: %s could not be written\n", source.c_str());
    return false;
  }
  return true;
}

// Larger than any sound the game ships; a bigger file is a mistake, not content.
constexpr std::uintmax_t kMaxSoundFileBytes = 64u << 20;

bool EndsWith(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != end[i]) return false;
  return true;
}

// Sound files are read by the sound module in their own format, never as text documents.
bool IsSoundFile(const std::string& document) {
  return EndsWith(document, ".wav") || EndsWith(document, ".ogg") || EndsWith(document, ".ogs") ||
         EndsWith(document, ".ogm");
}

bool ReadSound(const fs::path& source, qot::CDynamicMemOutputStream& out) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(source, error);
  if (error) {
    std::fprintf(stderr, "quillbrawler_pack: cannot read %s\n", source.c_str());
    return false;
  }
  if (size == 0 || size > kMaxSoundFileBytes) {
    std::fprintf(stderr, "quillbrawler_pack: %s is %ju bytes; a sound file holds 1 to %ju\n", source.c_str(), size,
                 kMaxSoundFileBytes);
    return false;
  }
  std::string bytes;
  if (!ReadText(source, bytes) || bytes.size() != size) {
    std::fprintf(stderr, "quillbrawler_pack: cannot read %s\n", source.c_str());
    return false;
  }
  return out.Write(bytes.data(), u32(bytes.size())) == u32(bytes.size());
}

std::string PackageName(const std::string& platform, std::string document) {
  if (IsSoundFile(document)) return platform + "/" + document;
  const std::string txt = ".txt";
  if (document.size() > txt.size() && document.compare(document.size() - txt.size(), txt.size(), txt) == 0)
    document.resize(document.size() - txt.size());
  return platform + "/" + document + ".bin";
}

int Pack(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: quillbrawler_pack <source folder> <output folder> <platform> <configuration> <package> "
                 "<document>...\n");
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path output = argv[2];
  const std::string platform = argv[3];
  std::error_code error;
  fs::create_directories(output, error);

  {
    qot::CDynamicMemOutputStream config;
    if (!Compile(source / argv[4], config)) return 1;
    std::ofstream out(output / argv[4], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(config.mData), std::streamsize(config.mSize));
    if (!out) {
      std::fprintf(stderr, "quillbrawler_pack: cannot write %s\n", (output / argv[4]).c_str());
      return 1;
    }
  }

  // A fresh package each time: the old header and data files go first.
  const std::string package = argv[5];
  for (const fs::directory_entry& entry : fs::directory_iterator(output, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(package + ".", 0) == 0) fs::remove(entry.path(), error);
  }
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize((output.string() + "/").c_str()));
  qot::io::CPackagerFileSystem* pak = qot::io::CPackagerFileSystem::Create(
      qot::io::CFileId(package.c_str()), qot::io::CPath(), 0, 1, false, false, false, 1.0f);
  if (!pak) {
    std::fprintf(stderr, "quillbrawler_pack: cannot create the package %s\n", package.c_str());
    return 1;
  }
  int result = 0;
  fs::path from = source;
  for (int i = 6; i < argc && result == 0; ++i) {
    if (std::strcmp(argv[i], "--from") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quillbrawler_pack: --from names no folder\n");
        result = 1;
        break;
      }
      from = argv[++i];
      continue;
    }
    qot::CDynamicMemOutputStream bytes;
    const bool read = IsSoundFile(argv[i]) ? ReadSound(from / argv[i], bytes) : Compile(from / argv[i], bytes);
    if (!read) {
      result = 1;
      break;
    }
    const std::string id = PackageName(platform, argv[i]);
    qot::IOutputStream* stream = pak->OpenWrite(qot::io::CFileId(id.c_str()), qot::io::kOpenWriteCreate);
    const bool written = stream && stream->Write(bytes.mData, bytes.mSize) == bytes.mSize;
    if (!stream || !pak->CloseWrite(stream) || !written) {
      std::fprintf(stderr, "quillbrawler_pack: cannot store %s in the package\n", id.c_str());
      result = 1;
    }
  }
  if (result == 0 && !pak->WriteHeader(true)) {
    std::fprintf(stderr, "quillbrawler_pack: cannot write the package header\n");
    result = 1;
  }
  cfg::DestroyObject(0, pak);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  sal::SetCommandLine(1, argv);
  qot::GetRuntimeModule();
  res::GetModule();
  if (qot::LoadModules("qot") != 0 || qot::LoadModules("res") != 0) {
    std::fprintf(stderr, "quillbrawler_pack: the runtime did not start\n");
    return 1;
  }
  const int result = Pack(argc, argv);
  qot::UnloadAllModules();
  return result;
}
