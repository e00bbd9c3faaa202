// Placeholder until the workspace store is built: every request is refused.
#include "workspace_store.hpp"

namespace vl {

std::optional<std::string> validatedState(std::string_view) { return "respaldo JSON no valido"; }

WorkspaceStore::WorkspaceStore(std::filesystem::path statePath) : statePath_(std::move(statePath)) {}

StateAnswer WorkspaceStore::get() { return {405, "", false}; }
StateAnswer WorkspaceStore::post(std::string_view) { return {405, "", false}; }
std::optional<std::string> WorkspaceStore::save(std::string_view) { return "sin implementar"; }

}  // namespace vl
