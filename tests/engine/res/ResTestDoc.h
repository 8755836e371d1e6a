#pragma once
// Test helpers: a byte writer for hand-made binary resources, and a small document builder that
// lays a tree of nodes out the way flattening does (breadth first, children of a container in
// consecutive cells, arrays on 4-byte boundaries) and writes it as a "QZB1"/"CTX4"/"DAT0" file.
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qot/hash/hash.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/IOReader.h"

namespace restest {

using qoz::s32;
using qoz::u32;
using qoz::u8;

// Little-endian bytes in file order.
struct Bytes {
  std::vector<u8> b;

  Bytes& U8(u32 v) {
    b.push_back(u8(v));
    return *this;
  }
  Bytes& U16(u32 v) { return U8(v).U8(v >> 8); }
  Bytes& U32(u32 v) { return U8(v).U8(v >> 8).U8(v >> 16).U8(v >> 24); }
  // Four characters exactly as they appear in the file.
  Bytes& Tag(const char* t) {
    b.insert(b.end(), t, t + 4);
    return *this;
  }
  Bytes& Text(const std::string& s, bool nul = true) {
    b.insert(b.end(), s.begin(), s.end());
    if (nul) b.push_back(0);
    return *this;
  }
  Bytes& Raw(const std::vector<u8>& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  // An id record: hash, length, text, NUL.
  Bytes& IdRecord(const std::string& s) {
    U32(qoz::qot::StringHash(s.c_str())).U32(u32(s.size()));
    return Text(s);
  }
  Bytes& Index(u32 v, u32 width) {
    if (width == 1) return U8(v);
    if (width == 2) return U16(v);
    return U32(v);
  }
  size_t size() const { return b.size(); }
};

inline u32 Hdr(u32 type, u32 count) { return type << 27 | count; }
inline u32 FloatBits(float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}

inline bool Load(const std::vector<u8>& file, qoz::res::CRes& res) {
  qoz::qot::CMemInputStream in(file.data(), u32(file.size()));
  qoz::res::IOReader reader;
  return reader.Load(&in, res);
}

// A binary resource file from disk (a fuzzer's seed); false when it is missing, empty or unread.
inline bool LoadFile(const std::string& path, qoz::res::CRes& res) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return !bytes.empty() && Load(bytes, res);
}

// A node of a test document.
struct Node {
  enum EKind { kUInt, kInt, kFloat, kUInts, kInts, kFloats, kBin, kStr, kId, kFileId, kDict, kArray, kFn, kRef, kNull };
  EKind kind = kNull;
  u32 u = 0;
  s32 i = 0;
  float f = 0;
  std::vector<u32> words;  // numeric arrays as bits
  std::vector<u8> bytes;
  u32 width = 0;
  std::string text;  // string, id, file id path, function name, reference label
  std::vector<Node> items;  // arrays, function arguments; dictionaries: key, value, key, value...
  std::string label;

  Node& Label(const std::string& l) {
    label = l;
    return *this;
  }
};

inline Node U(u32 v) { Node n; n.kind = Node::kUInt; n.u = v; return n; }
inline Node I(s32 v) { Node n; n.kind = Node::kInt; n.i = v; return n; }
inline Node F(float v) { Node n; n.kind = Node::kFloat; n.f = v; return n; }
inline Node Us(std::vector<u32> v) { Node n; n.kind = Node::kUInts; n.words = std::move(v); return n; }
inline Node Is(std::vector<s32> v) {
  Node n;
  n.kind = Node::kInts;
  for (s32 x : v) n.words.push_back(u32(x));
  return n;
}
inline Node Fs(std::vector<float> v) {
  Node n;
  n.kind = Node::kFloats;
  for (float x : v) n.words.push_back(FloatBits(x));
  return n;
}
inline Node Bin(u32 width, std::vector<u8> bytes) { Node n; n.kind = Node::kBin; n.width = width; n.bytes = std::move(bytes); return n; }
inline Node S(const std::string& s) { Node n; n.kind = Node::kStr; n.text = s; return n; }
inline Node Id(const std::string& s) { Node n; n.kind = Node::kId; n.text = s; return n; }
inline Node File(const std::string& s) { Node n; n.kind = Node::kFileId; n.text = s; return n; }
inline Node Null() { return Node(); }
inline Node Ref(const std::string& label) { Node n; n.kind = Node::kRef; n.text = label; return n; }
inline Node Arr(std::vector<Node> items) { Node n; n.kind = Node::kArray; n.items = std::move(items); return n; }
inline Node Fn(const std::string& name, std::vector<Node> args) {
  Node n;
  n.kind = Node::kFn;
  n.text = name;
  n.items = std::move(args);
  return n;
}
// Pairs given as key, value, key, value...
inline Node Dict(std::vector<Node> kv) { Node n; n.kind = Node::kDict; n.items = std::move(kv); return n; }

// Flattens a node tree and writes it as a binary resource file.
class DocWriter {
 public:
  std::vector<u8> Write(const Node& root) {
    Layout(root);
    Bytes out;
    out.U32(0x515A4231u).U32(0x4E4F4E45u);  // "1BZQ", "ENON"
    WriteContext(out);
    WriteData(out);
    return out.b;
  }

 private:
  struct Placed {
    const Node* node;
    u32 pos;
  };

  u32 AddIn(std::vector<std::string>& table, const std::string& s) {
    for (u32 k = 0; k < table.size(); ++k)
      if (table[k] == s) return k;
    table.push_back(s);
    return u32(table.size() - 1);
  }

  void Layout(const Node& root) {
    std::vector<Placed> order{{&root, 0}};
    u32 next = 1;
    for (size_t q = 0; q < order.size(); ++q) {
      const Node* n = order[q].node;
      if (n->kind == Node::kDict || n->kind == Node::kArray || n->kind == Node::kFn) {
        first_[n] = next;
        for (const Node& c : n->items) order.push_back({&c, next++});
      }
    }
    cells_.resize(order.size());
    for (const Placed& p : order) {
      pos_[p.node] = p.pos;
      if (!p.node->label.empty()) labels_[p.node->label] = p.pos;
    }
    for (const Placed& p : order) Emit(*p.node, p.pos);
  }

  void Emit(const Node& n, u32 pos) {
    u32 h = 0, v = 0;
    switch (n.kind) {
      case Node::kUInt: h = Hdr(0, 0); v = n.u; break;
      case Node::kInt: h = Hdr(1, 0); v = u32(n.i); break;
      case Node::kFloat: h = Hdr(2, 0); v = FloatBits(n.f); break;
      case Node::kUInts:
      case Node::kInts:
      case Node::kFloats: {
        h = Hdr(n.kind == Node::kUInts ? 0 : n.kind == Node::kInts ? 1 : 2, u32(n.words.size()));
        v = AddRaw(reinterpret_cast<const u8*>(n.words.data()), u32(n.words.size() * 4));
        break;
      }
      case Node::kBin:
        h = Hdr(4, u32(n.bytes.size() / n.width));
        v = n.width << 24 | AddRaw(n.bytes.data(), u32(n.bytes.size()));
        break;
      case Node::kStr:
        h = Hdr(5, u32(n.text.size()));
        v = u32(strOffsets_.size());
        strOffsets_.push_back(u32(strings_.size()));
        strings_.insert(strings_.end(), n.text.begin(), n.text.end());
        strings_.push_back(0);
        break;
      case Node::kId: h = Hdr(6, 0); v = AddIn(ids_, n.text); break;
      case Node::kFileId: h = Hdr(7, 0); v = AddIn(files_, n.text); break;
      case Node::kDict: h = Hdr(3, u32(n.items.size() / 2)); v = n.items.empty() ? 0 : first_[&n] - pos; break;
      case Node::kArray: h = Hdr(4, u32(n.items.size())); v = n.items.empty() ? 0 : first_[&n] - pos; break;
      case Node::kFn:
        h = Hdr(9, u32(n.items.size()));
        v = AddIn(fns_, n.text) << 24 | (n.items.empty() ? 0 : first_[&n] - pos);
        break;
      case Node::kRef: h = Hdr(10, 0); v = u32(s32(labels_.at(n.text)) - s32(pos)); break;
      case Node::kNull: h = Hdr(15, 0); break;
    }
    cells_[pos] = {h, v};
  }

  u32 AddRaw(const u8* data, u32 n) {
    ptrOffsets_.push_back(u32(raw_.size()));
    raw_.insert(raw_.end(), data, data + n);
    while (raw_.size() % 4) raw_.push_back(0);
    return u32(ptrOffsets_.size() - 1);
  }

  void WriteContext(Bytes& out) {
    std::vector<std::string> table = ids_;
    std::vector<u32> fileIdx, fnIdx;
    for (const std::string& path : files_) {
      const size_t slash = path.find_last_of('/');
      const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
      const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
      const size_t dot = file.find_last_of('.');
      fileIdx.push_back(AddIn(table, folder));
      fileIdx.push_back(AddIn(table, dot == std::string::npos ? file : file.substr(0, dot)));
      fileIdx.push_back(AddIn(table, dot == std::string::npos ? "" : file.substr(dot + 1)));
    }
    for (const std::string& fn : fns_) fnIdx.push_back(AddIn(table, fn));
    out.Tag("CTX4").U32(u32(ids_.size())).U32(u32(files_.size())).U32(u32(fns_.size())).U32(u32(table.size()));
    u32 recordBytes = 0;
    for (const std::string& s : table) {
      out.IdRecord(s);
      recordBytes += u32(s.size()) + 9;
    }
    for (u32 k = 0; k < recordBytes % 4; ++k) out.U8(0);
    const u32 width = table.size() <= 255 ? 1 : table.size() >= 65536 ? 4 : 2;
    for (u32 x : fileIdx) out.Index(x, width);
    for (u32 x : fnIdx) out.Index(x, width);
  }

  void WriteData(Bytes& out) {
    out.Tag("DAT0").U32(u32(cells_.size())).U32(u32(ptrOffsets_.size())).U32(u32(strOffsets_.size()));
    out.U32(u32(raw_.size())).U32(u32(strings_.size()));
    for (u32 o : ptrOffsets_) out.U32(o);
    for (u32 o : strOffsets_) out.U32(o);
    for (auto& c : cells_) out.U32(c.first).U32(c.second);
    out.Raw(raw_).Raw(strings_);
    for (size_t k = 0; k < (4 - (raw_.size() + strings_.size()) % 4) % 4; ++k) out.U8(0);
  }

  std::map<const Node*, u32> first_, pos_;
  std::map<std::string, u32> labels_;
  std::vector<std::pair<u32, u32>> cells_;
  std::vector<std::string> ids_, files_, fns_;
  std::vector<u32> ptrOffsets_, strOffsets_;
  std::vector<u8> raw_, strings_;
};

// A heap-owned resource holding the document.
inline qoz::res::CRes* LoadDoc(const Node& root, bool heap = false) {
  auto* res = new qoz::res::CRes(heap);
  if (!Load(DocWriter().Write(root), *res)) {
    if (heap) res->Release();
    else delete res;
    return nullptr;
  }
  return res;
}

}  // namespace restest
