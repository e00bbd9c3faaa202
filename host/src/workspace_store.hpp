#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "state_reader.hpp"

namespace vl {

// Largest workspace the page may POST: 40 × 1024 × 1024 bytes.
inline constexpr std::size_t kMaxStateBody = 41'943'040;
inline constexpr std::string_view kStateTooLarge = "El respaldo supera 40 MB";

// What the /api/state route answers: a JSON body, or a plain-text error message
// (the caller adds the final line feed and the text type).
struct StateAnswer {
  unsigned status = 200;
  std::string body;
  bool plainText = false;
  // The revision of the workspace file after this answer (empty: not known),
  // which a later save names as the one it was based on.
  std::string revision;
};

// The workspace file "proyectos.json" in the data folder, with its backup
// "proyectos.json.bak". The content is stored and handed back byte for byte;
// the host keeps no copy of it between requests. Every read and write of the
// files happens under `mu`.
class WorkspaceStore {
 public:
  explicit WorkspaceStore(std::filesystem::path statePath);

  StateAnswer get();
  // The body has already been read completely and within kMaxStateBody. A
  // save that names the revision it was based on is refused (409) when the
  // file has moved on since, so that no window overwrites a save it never saw.
  StateAnswer post(std::string_view body, std::optional<std::string_view> baseRevision = std::nullopt);
  // Replaces the workspace file, keeping the previous one as the backup. Gives
  // the reason when nothing could be saved; the files are then as they were.
  std::optional<std::string> save(std::string_view content);

  const std::filesystem::path& statePath() const { return statePath_; }

 private:
  std::optional<std::string> saveChecked(std::string_view content);
  std::string revisionText() const { return std::to_string(revision_); }
  std::optional<std::string> keepBackup(std::string_view currentContent);
  bool restoreFromBackup(std::string& content);

  std::filesystem::path statePath_;
  std::filesystem::path backupPath_;
  std::filesystem::path folder_;
  std::mutex mu;
  // Counts the writes of the workspace file by this host, under `mu`. A page's
  // session ends with the host, so the count needs no life beyond it.
  std::uint64_t revision_ = 0;
};

}  // namespace vl
