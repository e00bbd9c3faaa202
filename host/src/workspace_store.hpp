#pragma once
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// Largest workspace the page may POST: 40 × 1024 × 1024 bytes.
inline constexpr std::size_t kMaxStateBody = 41'943'040;
inline constexpr std::string_view kStateTooLarge = "El respaldo supera 40 MB";

// Checks the few members that make a workspace recognisable; gives the Spanish
// message of the first failure, or nothing when the content is valid.
std::optional<std::string> validatedState(std::string_view content);

// What the /api/state route answers: a JSON body, or a plain-text error message
// (the caller adds the final line feed and the text type).
struct StateAnswer {
  unsigned status = 200;
  std::string body;
  bool plainText = false;
};

// The workspace file "proyectos.json" in the data folder, with its backup.
// Every read and write of the files happens under `mu`.
class WorkspaceStore {
 public:
  explicit WorkspaceStore(std::filesystem::path statePath);

  StateAnswer get();
  // The body has already been read completely and within kMaxStateBody.
  StateAnswer post(std::string_view body);
  std::optional<std::string> save(std::string_view content);

  const std::filesystem::path& statePath() const { return statePath_; }

 private:
  std::filesystem::path statePath_;
  std::mutex mu;
};

}  // namespace vl
