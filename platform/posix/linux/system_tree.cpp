#include "platform/posix/linux/system_tree.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr int MaxLinks = 40;

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& p : parts) path += "/" + p;
  return path.empty() ? "/" : path;
}

}  // namespace

RealSystemTree::RealSystemTree(std::string root) : Root(std::move(root)) {
  while (Root.size() > 1 && Root.back() == '/') Root.pop_back();
  if (Root == "/") Root.clear();
}

std::string RealSystemTree::Below(const std::string& path) const { return Root + path; }

std::optional<std::string> RealSystemTree::ReadFile(const std::string& path) const {
  std::FILE* f = std::fopen(Below(path).c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return text;
}

std::vector<std::string> RealSystemTree::ListDir(const std::string& path) const {
  std::vector<std::string> names;
  DIR* dir = ::opendir(Below(path).c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> RealSystemTree::ReadLink(const std::string& path) const {
  char buffer[4096];
  const ssize_t n = ::readlink(Below(path).c_str(), buffer, sizeof buffer);
  if (n < 0 || n == static_cast<ssize_t>(sizeof buffer)) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ResolveInTree(const SystemTree& tree, const std::string& path) {
  std::vector<std::string> pending = Components(path);
  std::reverse(pending.begin(), pending.end());
  std::vector<std::string> done;
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(part);
    const std::optional<std::string> target = tree.ReadLink(Join(done));
    if (!target || ++links > MaxLinks) continue;
    done.pop_back();
    if (!target->empty() && target->front() == '/') done.clear();
    std::vector<std::string> more = Components(*target);
    for (auto it = more.rbegin(); it != more.rend(); ++it) pending.push_back(*it);
  }
  return Join(done);
}
