#include "durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/sendfile.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vl {
namespace {

// The few descriptor calls the store needs, on POSIX and on Windows.
#ifdef _WIN32
constexpr int kBinary = _O_BINARY;
constexpr int kCloseOnExec = 0;
constexpr int kOwnerOnly = _S_IREAD | _S_IWRITE;
int openPath(const fs::path& p, int flags, int mode) { return _wopen(p.c_str(), flags, mode); }
long readSome(int fd, char* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
long writeSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int flushToDisk(int fd) { return _commit(fd); }
int setOwnerOnly(int) { return 0; }  // created so; Windows has no further mode bits
int closeFd(int fd) { return _close(fd); }
#else
constexpr int kBinary = 0;
constexpr int kCloseOnExec = O_CLOEXEC;
constexpr int kOwnerOnly = S_IRUSR | S_IWUSR;
int openPath(const fs::path& p, int flags, int mode) { return ::open(p.c_str(), flags, mode); }
long readSome(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }
long writeSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int flushToDisk(int fd) { return ::fsync(fd); }
int setOwnerOnly(int fd) { return ::fchmod(fd, kOwnerOnly); }
int closeFd(int fd) { return ::close(fd); }
#endif

std::error_code lastError() { return {errno, std::generic_category()}; }

bool identityOf(int fd, FileIdentity& identity) {
#ifdef _WIN32
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0) return false;
  const std::int64_t modifiedNs = static_cast<std::int64_t>(info.st_mtime) * 1'000'000'000;
#else
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const std::int64_t modifiedNs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
#endif
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
              static_cast<std::uint64_t>(info.st_size), modifiedNs};
#ifdef _WIN32
  // The C runtime gives no inode there and whole seconds only: a fresh number
  // in its place makes every identity new, so no file is taken as unchanged.
  static std::atomic<std::uint64_t> unique{0};
  identity.inode = ++unique;
#endif
  return true;
}

constexpr std::string_view kTempSuffix = ".tmp";

bool isTempName(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() + kTempSuffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(kTempSuffix))
    return false;
  name = name.substr(prefix.size(), name.size() - prefix.size() - kTempSuffix.size());
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

fs::path freshTempName(const fs::path& folder, std::string_view prefix) {
  static thread_local std::mt19937 random{std::random_device{}()};
  return folder / (std::string(prefix) + std::to_string(random()) + std::string(kTempSuffix));
}

// Tries new random names while the chosen one is taken.
template <typename Create>
std::error_code createUnderFreshName(const fs::path& folder, std::string_view prefix, fs::path& chosen,
                                     Create create) {
  for (int attempt = 0; attempt < 10'000; ++attempt) {
    chosen = freshTempName(folder, prefix);
    const std::error_code error = create(chosen);
    if (error != std::errc::file_exists) return error;
  }
  return std::make_error_code(std::errc::file_exists);
}

}  // namespace

std::string describeFileError(std::string_view operation, const fs::path& file,
                              std::error_code error) {
  // UTF-8 on every system; a narrow Windows path could lose characters.
  const std::u8string name = file.u8string();
  return std::string(operation) + " " + std::string(name.begin(), name.end()) + ": " + error.message();
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) closeFd(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) closeFd(fd_);
    fd_ = other.release();
  }
  return *this;
}

Descriptor openForReading(const fs::path& file, FileIdentity& identity) {
  Descriptor fd(openPath(file, O_RDONLY | kBinary | kCloseOnExec, 0));
  if (fd.get() >= 0 && !identityOf(fd.get(), identity)) return Descriptor();
  return fd;
}

long sendFileSome(int socket, int file, std::uint64_t& offset, std::uint64_t count) {
#ifdef _WIN32
  (void)socket, (void)file, (void)offset, (void)count;
  errno = ENOSYS;
  return -1;
#else
  off_t at = static_cast<off_t>(offset);
  const long n = ::sendfile(socket, file, &at, count);
  offset = static_cast<std::uint64_t>(at);
  return n;
#endif
}

std::optional<FileIdentity> identityOf(const fs::path& file) {
  const Descriptor fd(openPath(file, O_RDONLY | kBinary | kCloseOnExec, 0));
  FileIdentity identity;
  if (fd.get() < 0 || !identityOf(fd.get(), identity)) return std::nullopt;
  return identity;
}

std::error_code readWholeFile(const fs::path& file, std::string& out, std::size_t limit, FileIdentity* identity) {
  const Descriptor fd(openPath(file, O_RDONLY | kBinary | kCloseOnExec, 0));
  if (fd.get() < 0) return lastError();
  FileIdentity seen;
  if (!identityOf(fd.get(), seen)) return lastError();
  if (seen.size > limit) return std::make_error_code(std::errc::file_too_large);
  if (identity) *identity = seen;
  const std::size_t start = out.size();
  // One read into place; the size is a hint only, so the loop reads until the
  // end (within the limit), however the file changed meanwhile.
  std::size_t used = start;
  out.resize(start + static_cast<std::size_t>(seen.size) + 1);
  for (;;) {
    if (used == out.size()) out.resize(std::min(used * 2 + 65'536, start + limit + 1));
    const long n = readSome(fd.get(), out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::error_code error = lastError();
      out.resize(start);
      return error;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used - start > limit) {
      out.resize(start);
      return std::make_error_code(std::errc::file_too_large);
    }
  }
  out.resize(used);
  return {};
}

TempFile::~TempFile() {
  if (path_.empty()) return;
  fd_ = Descriptor();  // Windows removes no open file
  std::error_code ignored;
  fs::remove(path_, ignored);
}

std::optional<std::string> TempFile::writeDurably(std::string_view content) {
  if (auto failed = create()) return failed;
  if (auto failed = append(content)) return failed;
  return flushAndClose();
}

std::optional<std::string> TempFile::create() {
  int raw = -1;
  const std::error_code created = createUnderFreshName(folder_, prefix_, path_, [&](const fs::path& name) {
    raw = openPath(name, O_WRONLY | O_CREAT | O_EXCL | kBinary | kCloseOnExec, kOwnerOnly);
    return raw < 0 ? lastError() : std::error_code{};
  });
  if (created) {
    const std::string text = describeFileError("open", path_, created);
    path_.clear();
    return text;
  }
  fd_ = Descriptor(raw);
  if (setOwnerOnly(fd_.get()) != 0) return describeFileError("chmod", path_, lastError());
  return std::nullopt;
}

std::optional<std::string> TempFile::append(std::string_view part) {
  while (!part.empty()) {
    const long n = writeSome(fd_.get(), part.data(), part.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return describeFileError("write", path_, lastError());
    part.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> TempFile::flushAndClose() {
  if (flushToDisk(fd_.get()) != 0) return describeFileError("sync", path_, lastError());
  if (!identityOf(fd_.get(), identity_)) return describeFileError("stat", path_, lastError());
  if (closeFd(fd_.release()) != 0) return describeFileError("close", path_, lastError());
  return std::nullopt;
}

std::optional<std::string> TempFile::linkTo(const fs::path& existing) {
  const std::error_code error = createUnderFreshName(folder_, prefix_, path_, [&](const fs::path& name) {
    std::error_code linked;
    fs::create_hard_link(existing, name, linked);
    return linked;
  });
  if (!error) return std::nullopt;
  const std::string text = describeFileError("link", path_, error);
  path_.clear();
  return text;
}

std::optional<std::string> TempFile::restrictToOwner() {
#ifndef _WIN32
  if (::chmod(path_.c_str(), kOwnerOnly) != 0) return describeFileError("chmod", path_, lastError());
#endif
  return std::nullopt;
}

std::optional<std::string> TempFile::renameTo(const fs::path& target) {
  std::error_code error;
#ifdef _WIN32
  // Windows cannot rename onto an existing file that may be open elsewhere.
  fs::remove(target, error);
  if (error) return describeFileError("remove", target, error);
#endif
  fs::rename(path_, target, error);
  if (error) return describeFileError("rename", path_, error);
  path_.clear();
  return std::nullopt;
}

std::vector<std::string> removeLeftoverTempFiles(const fs::path& folder, std::string_view prefix) {
  std::vector<std::string> failures;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return {describeFileError("open", folder, error)};
  for (const fs::directory_entry& entry : entries) {
    if (!isTempName(entry.path().filename().string(), prefix) || !entry.is_regular_file(error)) continue;
    if (!fs::remove(entry.path(), error) && error) failures.push_back(describeFileError("remove", entry.path(), error));
  }
  return failures;
}

std::optional<std::string> syncFolder(const fs::path& folder) {
#ifdef _WIN32
  (void)folder;  // the C runtime cannot flush a folder there; NTFS journals the rename
  return std::nullopt;
#else
  const Descriptor fd(openPath(folder, O_RDONLY | O_DIRECTORY | kCloseOnExec, 0));
  if (fd.get() < 0) return describeFileError("open", folder, lastError());
  if (flushToDisk(fd.get()) != 0 && errno != EINVAL)
    return describeFileError("sync", folder, lastError());
  return std::nullopt;
#endif
}

}  // namespace vl
