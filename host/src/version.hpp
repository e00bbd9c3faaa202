#pragma once
#include <string_view>

#include "project_version.hpp"  // kVersion, generated from the project version

namespace vl {

// The application id and release answered by /api/health and compared by the
// single-instance probe; the release also stands in the page's bootstrap object.
inline constexpr std::string_view kAppId = "velmora-comisionamiento";

}  // namespace vl
