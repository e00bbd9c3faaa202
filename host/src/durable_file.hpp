#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vl {

// What tells one version of a file from another without reading it: the
// file's device and inode, its size and its modification time.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An open file descriptor, closed when the object goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Opens `file` for reading and tells its identity; an unusable descriptor
// (with errno set) on failure.
Descriptor openForReading(const std::filesystem::path& file, FileIdentity& identity);

// Sends up to `count` bytes of `file` from `offset` on, advancing it, straight
// from the file system to the socket (POSIX sendfile): the bytes sent, 0 at
// the file's end, -1 with errno (EAGAIN when the socket is full).
long sendFileSome(int socket, int file, std::uint64_t& offset, std::uint64_t count);

// The identity of the file a name stands for now; nothing when it cannot be
// looked up (a missing file included).
std::optional<FileIdentity> identityOf(const std::filesystem::path& file);

// Appends the whole content of `file` to `out` and tells its identity. A
// missing file gives std::errc::no_such_file_or_directory; a file longer than
// `limit` gives std::errc::file_too_large and is not read.
std::error_code readWholeFile(const std::filesystem::path& file, std::string& out, std::size_t limit,
                              FileIdentity* identity = nullptr);

// The text of a failed file operation, with the system's own wording:
// "<operation> <file>: <system text>".
std::string describeFileError(std::string_view operation, const std::filesystem::path& file,
                              std::error_code error);

// The name start of the workspace's temporary files.
inline constexpr std::string_view kWorkspaceTempPrefix = "proyectos-";

// A short-lived "<prefix><random digits>.tmp" in `folder` ("proyectos-" beside
// the workspace file). It becomes the real file only through `renameTo`;
// whatever happens before, its name is removed when the object goes away.
// Errors come back as text ready for the user (see describeFileError).
class TempFile {
 public:
  explicit TempFile(std::filesystem::path folder, std::string_view prefix = kWorkspaceTempPrefix)
      : folder_(std::move(folder)), prefix_(prefix) {}
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the file under a new name (mode 0600), writes all of `content`,
  // flushes it to stable storage and closes it.
  std::optional<std::string> writeDurably(std::string_view content);
  // The same in steps, for content that arrives in pieces: create, append
  // each piece, then flush and close.
  std::optional<std::string> create();
  std::optional<std::string> append(std::string_view part);
  std::optional<std::string> flushAndClose();
  // Gives `existing` a second name, the temporary one, without copying it.
  std::optional<std::string> linkTo(const std::filesystem::path& existing);
  // Leaves the file readable and writable by its owner only (mode 0600).
  std::optional<std::string> restrictToOwner();
  // The identity of the written file, as it will stand after `renameTo`.
  const FileIdentity& identity() const { return identity_; }
  // Moves the file over `target` in one step; the old target stays complete
  // until the new one takes its place.
  std::optional<std::string> renameTo(const std::filesystem::path& target);

 private:
  std::filesystem::path folder_;
  std::string_view prefix_;
  std::filesystem::path path_;  // empty while no file carries the temporary name
  Descriptor fd_;               // open between create and flushAndClose
  FileIdentity identity_;
};

// Removes the "<prefix><digits>.tmp" files that writes cut short by a crash
// left in the folder; nothing else is touched. Gives one line per failure.
std::vector<std::string> removeLeftoverTempFiles(const std::filesystem::path& folder,
                                                 std::string_view prefix = kWorkspaceTempPrefix);

// Flushes the folder's own entries, so that a rename inside it survives a
// power loss. A file system that cannot flush folders is not an error.
std::optional<std::string> syncFolder(const std::filesystem::path& folder);

}  // namespace vl
