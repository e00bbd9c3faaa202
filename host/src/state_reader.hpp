#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "limits.hpp"

namespace vl {

// The four answers of the workspace check, as the page shows them.
inline constexpr std::string_view kInvalidJson = "respaldo JSON no valido";
inline constexpr std::string_view kIncompatibleStructure = "estructura de proyectos incompatible";
inline constexpr std::string_view kIncompatibleProject = "proyecto incompatible";
inline constexpr std::string_view kMissingActiveProject = "el proyecto activo no existe";

// Checks the few members that make a workspace recognisable; gives the Spanish
// message of the first failure, or nothing when the content is valid. Every
// other member is skipped unread, so the content is stored exactly as sent.
std::optional<std::string> validatedState(std::string_view content);

}  // namespace vl
