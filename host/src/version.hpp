#pragma once
#include <string_view>

namespace vl {

// The application id and release answered by /api/health and compared by the
// single-instance probe; the release also stands in the page's bootstrap object.
inline constexpr std::string_view kAppId = "velmora-comisionamiento";
inline constexpr std::string_view kVersion = "1.4.1";

}  // namespace vl
