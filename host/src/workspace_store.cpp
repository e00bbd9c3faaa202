#include "workspace_store.hpp"

#include "durable_file.hpp"
#include "evidence_store.hpp"
#include "log_line.hpp"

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

// Once the new file has its name the save has happened. A folder that cannot
// be flushed (some mounts refuse to open a folder for reading) is logged, not
// answered as a failure: the page would retry, and every retry pushes the
// backup one step on until the previous version is gone.
void flushFolderOfSaved(const fs::path& folder) {
  if (auto unflushed = syncFolder(folder)) logLine("proyectos.json guardado; " + *unflushed);
}

StateAnswer plain(unsigned status, std::string message) { return {status, std::move(message), true, {}}; }

}  // namespace

WorkspaceStore::WorkspaceStore(fs::path statePath, const EvidenceStore* evidence)
    : statePath_(std::move(statePath)),
      backupPath_(fs::path(statePath_) += ".bak"),
      folder_(folderOf(statePath_)),
      evidence_(evidence) {}

void WorkspaceStore::removeLeftovers() {
  const std::lock_guard lock(mu);
  for (const std::string& failure : removeLeftoverTempFiles(folder_)) logLine(failure);
}

StateAnswer WorkspaceStore::get() {
  std::string answer(kStateOpening);
  std::error_code error;
  FileIdentity identity;
  bool checked = false;
  std::string revision;
  {
    const std::lock_guard lock(mu);
    error = readWholeFile(statePath_, answer, kMaxStateBody, &identity);
    if (isMissing(error) && restoreFromBackup(answer)) {
      error.clear();
      identity = *current_;
      ++revision_;
    }
    checked = !error && current_ == identity;
    revision = revisionText();
  }
  if (isMissing(error)) return {200, "{\"exists\":false}", false, revision};
  const std::string_view content = std::string_view(answer).substr(kStateOpening.size());
  if (error) return plain(500, std::string(kUnreadable));
  if (!checked) {
    if (auto problem = validatedState(content)) return plain(500, std::string(kUnreadable));
    remember(identity);
  }
  answer += '}';
  return {200, std::move(answer), false, revision};
}

std::optional<KnownFile> WorkspaceStore::openKnownCurrent() {
  const std::lock_guard lock(mu);
  FileIdentity identity;
  Descriptor file = openForReading(statePath_, identity);
  if (file.get() < 0 || current_ != identity) return std::nullopt;
  return KnownFile{std::move(file), identity.size, kStateOpening, "}", revisionText()};
}

void WorkspaceStore::remember(const FileIdentity& checked) {
  const std::lock_guard lock(mu);
  current_ = checked;
}

// With the current file missing, a valid backup becomes the current file again
// and its bytes are appended to `content`. Any failure leaves `content` as it
// was: the file then counts as not existing.
bool WorkspaceStore::restoreFromBackup(std::string& content) {
  const std::size_t start = content.size();
  const auto notRestored = [&] {
    content.resize(start);
    return false;
  };
  if (auto readFailed = readWholeFile(backupPath_, content, kMaxStateBody)) return notRestored();
  const std::string_view backup = std::string_view(content).substr(start);
  if (auto problem = validatedState(backup)) return notRestored();
  TempFile next(folder_);
  if (auto writeFailed = next.writeDurably(backup)) return notRestored();
  if (auto renameFailed = next.renameTo(statePath_)) return notRestored();
  current_ = next.identity();
  flushFolderOfSaved(folder_);
  return true;
}

StateAnswer WorkspaceStore::post(std::string_view body, std::optional<std::string_view> baseRevision) {
  if (body.size() > kMaxStateBody) return plain(413, std::string(kStateTooLarge));
  EvidenceRefs refs;
  if (auto problem = validatedState(body, evidence_ ? &refs : nullptr)) return plain(400, std::move(*problem));
  // Content is never removed from the store, so what is there now is there
  // when the file is replaced.
  if (evidence_ && !evidence_->holdsAll(refs)) return plain(422, std::string(kEvidenceLacking));
  const std::lock_guard lock(mu);
  if (baseRevision && *baseRevision != revisionText()) return plain(409, std::string(kOvertaken));
  if (auto failed = saveChecked(body)) return plain(500, std::string(kNotSaved) + *failed);
  ++revision_;
  return {200, "{\"saved\":true}", false, revisionText()};
}

std::optional<std::string> WorkspaceStore::save(std::string_view content) {
  if (auto problem = validatedState(content)) return problem;
  const std::lock_guard lock(mu);
  if (auto failed = saveChecked(content)) return failed;
  ++revision_;
  return std::nullopt;
}

// Saves content that has already passed validatedState; the caller holds `mu`.
std::optional<std::string> WorkspaceStore::saveChecked(std::string_view content) {
  // A current file that this host wrote or checked last, unchanged since, is
  // known to be valid: it is neither read nor checked again.
  std::string current;
  bool hasCurrent = current_ && identityOf(statePath_) == current_;
  if (!hasCurrent) {
    FileIdentity identity;
    const std::error_code readError = readWholeFile(statePath_, current, kMaxStateBody, &identity);
    if (readError && !isMissing(readError)) return describeFileError("read", statePath_, readError);
    hasCurrent = !readError;
    if (hasCurrent && validatedState(current)) return std::string(kNeedsRecovery);
    if (hasCurrent) current_ = identity;
  }

  // The new content is complete on disk before either name changes; a failure
  // up to the last rename leaves both files exactly as they were.
  TempFile next(folder_);
  if (auto failed = next.writeDurably(content)) return failed;
  if (hasCurrent) {
    if (auto failed = keepBackup(current)) return failed;
  }
  if (auto failed = next.renameTo(statePath_)) return failed;
  current_ = next.identity();
  flushFolderOfSaved(folder_);
  return std::nullopt;
}

// The current file becomes the backup in one step: a second name for the same
// bytes where the file system allows it, otherwise a complete copy (read now
// when the save did not need to). Either way the backup is the owner's only.
std::optional<std::string> WorkspaceStore::keepBackup(std::string& current) {
  TempFile linked(folder_);
  auto linkFailed = linked.linkTo(statePath_);
  if (!linkFailed) linkFailed = linked.restrictToOwner();
  if (!linkFailed) return linked.renameTo(backupPath_);
  if (current.empty()) {
    if (auto readError = readWholeFile(statePath_, current, kMaxStateBody))
      return describeFileError("read", statePath_, readError);
  }
  TempFile copy(folder_);
  if (auto failed = copy.writeDurably(current)) return failed;
  return copy.renameTo(backupPath_);
}

}  // namespace vl
