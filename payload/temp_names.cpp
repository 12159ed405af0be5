#include "payload/temp_names.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "platform/private_directory.h"

namespace {

std::string& Override() {
  static std::string directory;
  return directory;
}

[[noreturn]] void Refuse(const std::string& directory, const std::string& why, int code) {
  throw EInOutError(code, Fill(Cp1252ToUtf8(Tr("Cannot use the private temporary directory {1}: {2}")), {directory, why}));
}

[[noreturn]] void Refuse(const std::string& directory, const DirectoryRefusal& refusal) {
  Refuse(directory, refusal.Why, refusal.Code);
}

std::string ChooseDirectory() {
  if (const char* env = std::getenv("PELMORA_TEMP_DIR"); env != nullptr && env[0] != '\0') return env;
  return DefaultPrivateDirectory("pelmora-flash");
}

void EnsurePrivate(const std::string& directory) {
  if (const auto refusal = MakePrivateDirectory(directory)) Refuse(directory, *refusal);
}

// Every running utility keeps its files in a directory of its own inside the private directory,
// so copies of one user flash side by side. An instance holds a lock on its directory for as long
// as it runs; a directory nobody holds belongs to a copy that died and is removed by the next start.
constexpr const char* InstancePrefix = "run.";

// The lock of directory; nullptr when another process holds it and wait is false.
std::unique_ptr<DirectoryLock> Lock(const std::string& directory, bool wait) {
  auto lock = std::make_unique<DirectoryLock>(directory, wait);
  if (lock->Refusal()) Refuse(directory, *lock->Refusal());
  if (!lock->Held()) return nullptr;
  return lock;
}

// Whether directory carries the mark of a run directory: only a regular file is read, never
// through a link, and no more of it than the mark.
bool Marked(const std::string& directory) {
  const std::string mark = RunMarkText;
  const std::string path = directory + "/" + RunMarkName;
  if (IsSymbolicLink(path)) return false;
  try {
    File file = File::OpenRead(path);
    std::string text(mark.size() + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const std::size_t n = file.Read(text.data() + got, text.size() - got);
      if (n == 0) break;
      got += n;
    }
    text.resize(got);
    return text == mark;
  } catch (const EInOutError&) {
    return false;
  }
}

void Mark(const std::string& directory) {
  File file = File::Create(directory + "/" + RunMarkName);
  const std::string mark = RunMarkText;
  file.Write(mark.data(), mark.size());
  file.Close();
}

// Instance directories whose owner no longer holds their lock: a copy that was killed or lost its
// power mid-run.
void SweepDeadInstances(const std::string& base) {
  std::vector<std::string> dead;
  for (const std::string& name : OwnDirectoriesIn(base)) {
    if (name.rfind(InstancePrefix, 0) == 0 && Marked(base + "/" + name)) dead.push_back(name);
  }
  for (const std::string& name : dead) {
    const std::string path = base + "/" + name;
    // A copy that ends removes its directory without the base's lock: one listed a moment ago
    // may be gone already, and is no reason to refuse this start.
    const DirectoryLock owner(path, false);
    if (owner.Held()) RemoveDirectoryAndFiles(path);
  }
}

struct Instance {
  std::string Directory;
  std::unique_ptr<DirectoryLock> Held;
};

// This process's instance directories, one per private directory it used; removed at exit.
class Instances {
 public:
  ~Instances() {
    for (auto& [base, instance] : ByBase) {
      RemoveDirectoryAndFiles(instance.Directory);
      instance.Held.reset();
    }
  }

  const std::string& Of(const std::string& base) {
    if (auto found = ByBase.find(base); found != ByBase.end()) return found->second.Directory;
    // Held only while an instance directory is made and locked, or while leftovers are swept, so
    // a sweep never sees a new instance between its making and its lock.
    const auto sweep = Lock(base, true);
    SweepDeadInstances(base);
    const MadeDirectory made = MakeUniqueDirectory(base + "/" + InstancePrefix);
    if (made.Refusal) Refuse(base, *made.Refusal);
    std::unique_ptr<DirectoryLock> own;
    try {
      own = Lock(made.Path, false);
    } catch (const EInOutError&) {
      // Out of open files, say: the empty directory just made must not outlive the refusal.
      RemoveDirectoryAndFiles(made.Path);
      throw;
    }
    if (!own) Refuse(made.Path, "it is locked by another process", EBUSY);
    try {
      Mark(made.Path);
    } catch (const EInOutError&) {
      // A directory too full for its mark holds nothing of ours yet.
      RemoveDirectoryAndFiles(made.Path);
      throw;
    }
    Instance instance{made.Path, std::move(own)};
    return ByBase.emplace(base, std::move(instance)).first->second.Directory;
  }

 private:
  std::map<std::string, Instance> ByBase;
};

Instances& TheInstances() {
  static Instances instances;
  return instances;
}

bool OnDriveC(const std::string& name) {
  return name.size() > 3 && (name[0] == 'c' || name[0] == 'C') && name[1] == ':' && name[2] == '\\';
}

}  // namespace

std::string PrivateTempDirectory() {
  const std::string directory = Override().empty() ? ChooseDirectory() : Override();
  EnsurePrivate(directory);
  return directory;
}

namespace {

// The private directory chosen last time, and the run directory it gave: the private directory is
// checked once, when the run directory is made, not again for every name. Once it is ours and
// 0700 nobody else can swap it, and the files themselves are made without following links.
struct CheckedRunDirectory {
  std::string Override;
  std::string Environment;
  std::string Directory;
};

// What the choice of the private directory reads from the environment. While it stays the same
// the choice is not made again: the run directory made inside the chosen one shows it usable, and
// a run whose directory went away is to fail on its files, not to go on somewhere else.
std::string ChoiceEnvironment() {
  std::string key;
  for (const char* name : {"PELMORA_TEMP_DIR", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    key += value != nullptr ? "=" + std::string(value) : "-";
    key += '\0';
  }
  return key;
}

CheckedRunDirectory& Checked() {
  static CheckedRunDirectory checked;
  return checked;
}

}  // namespace

std::string RunTempDirectory() {
  CheckedRunDirectory& checked = Checked();
  std::string environment = ChoiceEnvironment();
  if (!checked.Directory.empty() && checked.Override == Override() && checked.Environment == environment) {
    return checked.Directory;
  }
  // A directory set for this process is its run directory as it stands: tests run one flash per
  // directory and look into it.
  std::string directory = Override().empty() ? TheInstances().Of(PrivateTempDirectory()) : PrivateTempDirectory();
  checked = {Override(), std::move(environment), directory};
  return directory;
}

void SetPrivateTempDirectory(const std::string& directory) {
  Override() = directory;
  Checked() = {};
}

std::string MapTempName(const std::string& systemName) {
  const std::string leaf = OnDriveC(systemName) ? systemName.substr(3) : systemName;
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find_first_of("/\\:") != std::string::npos) {
    throw EInOutError(EINVAL, "Not a temporary file name: " + systemName);
  }
  return RunTempDirectory() + "/" + leaf;
}
