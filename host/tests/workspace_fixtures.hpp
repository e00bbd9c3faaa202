#pragma once
// Small workspace texts for the host's tests, written the way the page writes
// them: compact JSON, members in any order, values passed through unchanged.
#include <string>
#include <string_view>
#include <vector>

namespace vl::test {

// A usable project; `id` and `name` are inserted as raw JSON text content.
inline std::string project(std::string_view id, std::string_view name = "P") {
  return R"({"id":")" + std::string(id) + R"(","name":")" + std::string(name) +
         R"(","schemaVersion":1,"assets":[],"records":[]})";
}

// The project "p1" with `member` set to the raw JSON `value`, or left out when
// `value` is empty.
inline std::string projectMembers(std::string_view member, std::string_view value) {
  const std::vector<std::pair<std::string_view, std::string_view>> members = {
      {"id", R"("p1")"}, {"name", R"("P")"}, {"schemaVersion", "1"}, {"assets", "[]"}, {"records", "[]"}};
  std::string out = "{";
  for (const auto& [name, standard] : members) {
    const std::string_view chosen = name == member ? value : standard;
    if (chosen.empty()) continue;
    if (out.size() > 1) out += ',';
    out += '"' + std::string(name) + "\":" + std::string(chosen);
  }
  return out + "}";
}

inline std::string workspace(const std::vector<std::string>& projects, std::string_view activeId) {
  std::string out = R"({"schemaVersion":1,"savedAt":"2026-12-15T04:00:00.000Z","projects":[)";
  for (std::size_t i = 0; i < projects.size(); ++i) {
    if (i > 0) out += ',';
    out += projects[i];
  }
  return out + R"(],"activeId":")" + std::string(activeId) + "\"}";
}

// Projects "p0" … "p<count-1>".
inline std::vector<std::string> manyProjects(std::size_t count) {
  std::vector<std::string> list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(project("p" + std::to_string(i)));
  return list;
}

}  // namespace vl::test
