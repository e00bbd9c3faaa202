#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "durable_file.hpp"
#include "limits.hpp"
#include "state_reader.hpp"

namespace vl {

inline constexpr std::string_view kStateTooLarge = "El respaldo supera 40 MB";

class EvidenceStore;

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

// The answer to GET as an open file: `before`, the file's `size` bytes as they
// stand, then `after`.
struct KnownFile {
  Descriptor file;
  std::uint64_t size = 0;
  std::string_view before;
  std::string_view after;
  std::string revision;  // as in StateAnswer
};

// The workspace file "proyectos.json" in the data folder, with its backup
// "proyectos.json.bak". The content is stored and handed back byte for byte;
// the host keeps no copy of it between requests. Every read and write of the
// files happens under `mu`. With an evidence store, a save whose records
// refer to content that store lacks is refused (422).
class WorkspaceStore {
 public:
  explicit WorkspaceStore(std::filesystem::path statePath, const EvidenceStore* evidence = nullptr);

  // Removes the temporary files of saves that a crash cut short; failures
  // are logged.
  void removeLeftovers();

  StateAnswer get();
  // GET without reading: the current file, open, when it is the one this host
  // wrote or checked last (so known to be valid); nothing otherwise, and get()
  // then reads and checks it.
  std::optional<KnownFile> openKnownCurrent();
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
  std::optional<std::string> keepBackup(std::string& current);
  bool restoreFromBackup(std::string& content);
  void remember(const FileIdentity& checked);

  std::filesystem::path statePath_;
  std::filesystem::path backupPath_;
  std::filesystem::path folder_;
  const EvidenceStore* evidence_;
  std::mutex mu;
  // The current file as this host last wrote it or found it valid.
  std::optional<FileIdentity> current_;
  // Counts the writes of the workspace file by this host, under `mu`. A page's
  // session ends with the host, so the count needs no life beyond it.
  std::uint64_t revision_ = 0;
};

}  // namespace vl
