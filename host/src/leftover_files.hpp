#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace vl {

// Removes the temporary files that saves of hosts no longer running left in
// the folder: only names that carry a process id ("proyectos-<pid>-<digits>.tmp")
// whose process has ended and whose file nobody holds. A file that may belong
// to a live host, of this version or an older one, stays. Gives one line per
// failure.
std::vector<std::string> removeLeftoverTempFiles(const std::filesystem::path& folder);

}  // namespace vl
