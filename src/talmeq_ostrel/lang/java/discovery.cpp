// Java's discovery conventions: Jackson's JavaBean getters.

#include "talmeq_ostrel/lang/java/discovery.hpp"

#include <cctype>

namespace talmeq_ostrel::lang::java {

namespace {

constexpr std::string_view kSerializedMarks[] = {
    "@Entity", "@Embeddable", "@MappedSuperclass", "@Document", "@Json", "com.fasterxml.jackson"};

// Whether `name` is a JavaBean getter's ("getCity", "isActive") and `line` declares it without
// parameters.
bool getter(std::string_view name, std::string_view line) {
  size_t prefix = name.starts_with("get") ? 3 : name.starts_with("is") ? 2 : 0;
  if (prefix == 0 || name.size() == prefix ||
      !std::isupper(static_cast<unsigned char>(name[prefix])))
    return false;
  size_t at = line.find(std::string(name) + "(");
  return at != std::string_view::npos && line.substr(at + name.size()).starts_with("()");
}

}  // namespace

bool discovered(const Candidate& candidate) {
  if (candidate.kind != "method" || !candidate.read_file || !getter(candidate.name, candidate.line))
    return false;
  const auto& text = candidate.read_file(candidate.path);
  if (!text) return false;
  for (std::string_view mark : kSerializedMarks)
    if (text->find(mark) != std::string::npos) return true;
  return false;
}

}  // namespace talmeq_ostrel::lang::java
