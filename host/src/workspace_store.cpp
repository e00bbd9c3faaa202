#include "workspace_store.hpp"

#include "durable_file.hpp"

namespace fs = std::filesystem;

namespace vl {
namespace {

constexpr std::string_view kUnreadable =
    "No se pudo leer el archivo de proyectos. Conserva proyectos.json y proyectos.json.bak para "
    "recuperacion.";
constexpr std::string_view kNotSaved = "No se pudo guardar en el equipo: ";
constexpr std::string_view kNeedsRecovery =
    "el archivo existente necesita recuperacion antes de sobrescribirlo";
constexpr std::string_view kStateOpening = "{\"exists\":true,\"state\":";
constexpr std::string_view kOvertaken =
    "Otra ventana guardo cambios en el equipo despues de que esta los cargo. Recarga la pagina para verlos.";

bool isMissing(std::error_code error) { return error == std::errc::no_such_file_or_directory; }

fs::path folderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// Puts `content` in place of `target` through a flushed temporary file, so a
// stop at any moment leaves either the old or the new file, never a part.
std::optional<std::string> replaceDurably(const fs::path& folder, const fs::path& target,
                                          std::string_view content) {
  TempFile next(folder);
  if (auto failed = next.writeDurably(content)) return failed;
  if (auto failed = next.renameTo(target)) return failed;
  return syncFolder(folder);
}

StateAnswer plain(unsigned status, std::string message) { return {status, std::move(message), true, {}}; }

}  // namespace

WorkspaceStore::WorkspaceStore(fs::path statePath)
    : statePath_(std::move(statePath)),
      backupPath_(fs::path(statePath_) += ".bak"),
      folder_(folderOf(statePath_)) {}

StateAnswer WorkspaceStore::get() {
  std::string answer(kStateOpening);
  std::error_code error;
  std::string revision;
  {
    const std::lock_guard lock(mu);
    error = readWholeFile(statePath_, answer);
    if (isMissing(error) && restoreFromBackup(answer)) {
      error.clear();
      ++revision_;
    }
    revision = revisionText();
  }
  if (isMissing(error)) return {200, "{\"exists\":false}", false, revision};
  const std::string_view content = std::string_view(answer).substr(kStateOpening.size());
  if (error || validatedState(content)) return plain(500, std::string(kUnreadable));
  answer += '}';
  return {200, std::move(answer), false, revision};
}

// With the current file missing, a valid backup becomes the current file again
// and its bytes are appended to `content`. Any failure leaves `content` as it
// was: the file then counts as not existing.
bool WorkspaceStore::restoreFromBackup(std::string& content) {
  const std::size_t start = content.size();
  const bool restored = !readWholeFile(backupPath_, content) &&
                        !validatedState(std::string_view(content).substr(start)) &&
                        !replaceDurably(folder_, statePath_, std::string_view(content).substr(start));
  if (!restored) content.resize(start);
  return restored;
}

StateAnswer WorkspaceStore::post(std::string_view body, std::optional<std::string_view> baseRevision) {
  if (body.size() > kMaxStateBody) return plain(413, std::string(kStateTooLarge));
  if (auto invalid = validatedState(body)) return plain(400, std::move(*invalid));
  const std::lock_guard lock(mu);
  if (baseRevision && *baseRevision != revisionText()) return plain(409, std::string(kOvertaken));
  if (auto failed = saveChecked(body)) return plain(500, std::string(kNotSaved) + *failed);
  ++revision_;
  return {200, "{\"saved\":true}", false, revisionText()};
}

std::optional<std::string> WorkspaceStore::save(std::string_view content) {
  if (auto invalid = validatedState(content)) return invalid;
  const std::lock_guard lock(mu);
  if (auto failed = saveChecked(content)) return failed;
  ++revision_;
  return std::nullopt;
}

// Saves content that has already passed validatedState; the caller holds `mu`.
std::optional<std::string> WorkspaceStore::saveChecked(std::string_view content) {
  std::string current;
  const std::error_code readError = readWholeFile(statePath_, current);
  const bool hasCurrent = !readError;
  if (readError && !isMissing(readError)) return describeFileError("read", statePath_, readError);
  if (hasCurrent && validatedState(current)) return std::string(kNeedsRecovery);

  // The new content is complete on disk before either name changes; a failure
  // up to the last rename leaves both files exactly as they were.
  TempFile next(folder_);
  if (auto failed = next.writeDurably(content)) return failed;
  if (hasCurrent) {
    if (auto failed = keepBackup(current)) return failed;
  }
  if (auto failed = next.renameTo(statePath_)) return failed;
  return syncFolder(folder_);
}

// The current file becomes the backup in one step: a second name for the same
// bytes where the file system allows it, otherwise a complete copy.
std::optional<std::string> WorkspaceStore::keepBackup(std::string_view currentContent) {
  TempFile backup(folder_);
  if (backup.linkTo(statePath_)) {
    if (auto failed = backup.writeDurably(currentContent)) return failed;
  }
  return backup.renameTo(backupPath_);
}

}  // namespace vl
