#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vl {

// Appends the whole content of `file` to `out`. A missing file gives
// std::errc::no_such_file_or_directory.
std::error_code readWholeFile(const std::filesystem::path& file, std::string& out);

// The text of a failed file operation, with the system's own wording:
// "<operation> <file>: <system text>".
std::string describeFileError(std::string_view operation, const std::filesystem::path& file,
                              std::error_code error);

// A short-lived "proyectos-<random digits>.tmp" beside the workspace file. It
// becomes the real file only through `renameTo`; whatever happens before,
// its name is removed when the object goes away. Errors come back as text
// ready for the user (see describeFileError).
class TempFile {
 public:
  explicit TempFile(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the file under a new name (mode 0600), writes all of `content`,
  // flushes it to stable storage and closes it.
  std::optional<std::string> writeDurably(std::string_view content);
  // Gives `existing` a second name, the temporary one, without copying it.
  std::optional<std::string> linkTo(const std::filesystem::path& existing);
  // Moves the file over `target` in one step; the old target stays complete
  // until the new one takes its place.
  std::optional<std::string> renameTo(const std::filesystem::path& target);

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;  // empty while no file carries the temporary name
};

// Flushes the folder's own entries, so that a rename inside it survives a
// power loss. A file system that cannot flush folders is not an error.
std::optional<std::string> syncFolder(const std::filesystem::path& folder);

}  // namespace vl
