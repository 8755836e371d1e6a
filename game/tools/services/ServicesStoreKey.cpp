#include "ServicesStoreKey.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quill::services {

namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  return out;
}

}  // namespace

CStoreSigner::~CStoreSigner() { EVP_PKEY_free(mKey); }

bool CStoreSigner::Load(const std::string& path, std::string& error) {
  EVP_PKEY_free(mKey);
  mKey = nullptr;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    // Whoever else can read the key can sign receipts the game grants: refused, as ssh refuses such keys.
    struct stat status;
    if (fstat(fileno(in), &status) != 0 || (status.st_mode & 077) != 0) {
      std::fclose(in);
      error = "the store key " + path + " is open to others than its owner (chmod 600 it)";
      return false;
    }
    mKey = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    if (!mKey || EVP_PKEY_get_id(mKey) != EVP_PKEY_ED25519) {
      EVP_PKEY_free(mKey);
      mKey = nullptr;
      error = "the store key " + path + " is no Ed25519 private key in PEM form";
      return false;
    }
    return true;
  }
  if (errno != ENOENT) {
    error = "the store key " + path + " cannot be read: " + std::strerror(errno);
    return false;
  }
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  const bool made = context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &mKey) == 1;
  EVP_PKEY_CTX_free(context);
  if (!made) {
    error = "no store key could be made";
    return false;
  }
  // A private key: only its owner reads it, and an existing file is never overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  bool written = false;
  if (out) {
    written = PEM_write_PrivateKey(out, mKey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (std::fclose(out) != 0) written = false;
  } else if (fd >= 0) {
    close(fd);
  }
  if (!written) {
    EVP_PKEY_free(mKey);
    mKey = nullptr;
    error = "the store key " + path + " could not be written";
    return false;
  }
  return true;
}

std::string CStoreSigner::PublicHex() const {
  unsigned char raw[32];
  size_t n = sizeof raw;
  if (!mKey || EVP_PKEY_get_raw_public_key(mKey, raw, &n) != 1 || n != sizeof raw) return "";
  return Hex(raw, n);
}

std::string CStoreSigner::Sign(const std::string& text) const {
  if (!mKey) return "";
  unsigned char signature[64];
  size_t n = sizeof signature;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, mKey) == 1 &&
                  EVP_DigestSign(context, signature, &n, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size()) == 1 &&
                  n == sizeof signature;
  EVP_MD_CTX_free(context);
  return ok ? Hex(signature, n) : "";
}

std::string CStoreSigner::ReceiptText(const std::string& device, const std::string& product,
                                      const std::string& transaction, long long seconds) {
  return "quillbrawler-receipt/1;" + device + ";" + product + ";" + transaction + ";" + std::to_string(seconds);
}

}  // namespace quill::services
