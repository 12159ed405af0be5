#pragma once
// The read-only view of /sys and /proc that port enumeration needs, so a test can hand it a machine
// of its own making.
#include <optional>
#include <string>
#include <vector>

class SystemTree {
 public:
  virtual ~SystemTree() = default;
  // The file's contents; nullopt when it does not exist or cannot be read.
  virtual std::optional<std::string> ReadFile(const std::string& path) const = 0;
  // The names in a directory, without "." and ".."; empty when it does not exist.
  virtual std::vector<std::string> ListDir(const std::string& path) const = 0;
  // A symbolic link's target as stored; nullopt when path is not a link.
  virtual std::optional<std::string> ReadLink(const std::string& path) const = 0;
};

// The machine's own tree, below root ("/" or a directory that holds a copy of one).
class RealSystemTree : public SystemTree {
 public:
  explicit RealSystemTree(std::string root = "/");
  std::optional<std::string> ReadFile(const std::string& path) const override;
  std::vector<std::string> ListDir(const std::string& path) const override;
  std::optional<std::string> ReadLink(const std::string& path) const override;

 private:
  std::string Below(const std::string& path) const;
  std::string Root;
};

// path with every symlink of the tree resolved and "." and ".." taken out.
std::string ResolveInTree(const SystemTree& tree, const std::string& path);
