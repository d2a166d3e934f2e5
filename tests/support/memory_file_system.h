// A file system in memory for tests, with the faults a real disk or a
// shared drive shows, injected where a test wants them:
// - a full disk at byte N of a file: the write that crosses N is cut short
//   there and the next one fails with ENOSPC, as the kernel reports it;
// - short writes: every write call takes at most a few bytes;
// - an error (EIO, EACCES ...) from the n-th call of a kind on a file;
// - a permission refused: nothing may be created in a directory, or a file
//   may not be opened for writing;
// - a rename refused (an error from the n-th rename of a file, by its old
//   name);
// - an action run just before the n-th call of a kind on a file (remove
//   the file, cut it short): the file changes between two calls;
// - a lock held by another process.
// Paths are taken as the host would: relative ones from the current
// directory (made when the object is built), "." and ".." lexically.
// There are no links, so a path's canonical form is its normal form.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace survey::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  enum class Call { open, read, write, status, truncate, sync, lock, close, list, rename };

  explicit MemoryFileSystem(std::filesystem::path cwd = "/c");

  const std::filesystem::path& cwd() const { return cwd_; }
  // The absolute normal form of a path.
  std::filesystem::path full(const std::filesystem::path& path) const;

  // Contents. A file or directory made by these takes its parents along.
  void make_directory(const std::filesystem::path& path);
  void put(const std::filesystem::path& path, std::string_view bytes);
  // A FIFO or a device: opened, it is neither a file nor a directory.
  void make_special(const std::filesystem::path& path);
  bool exists(const std::filesystem::path& path) const;
  // A second name of an existing file (a hard link).
  void link(const std::filesystem::path& existing, const std::filesystem::path& name);
  // The bytes of a file ("" when it is not there).
  std::string bytes(const std::filesystem::path& path) const;
  // Removes a file or an empty directory; false when nothing was there.
  bool erase(const std::filesystem::path& path);

  // Faults.
  void fill_disk_at(const std::filesystem::path& file, std::uint64_t bytes);
  void short_writes(const std::filesystem::path& file, std::size_t most);
  void fail(const std::filesystem::path& file, Call call, int error, int nth = 1);
  // A directory: no file created in it; a file: not opened for writing.
  void refuse_writes(const std::filesystem::path& path);
  void before(const std::filesystem::path& file, Call call, int nth, std::function<void()> action);
  void hold_lock(const std::filesystem::path& file, pid_t holder);
  void release_lock(const std::filesystem::path& file);
  // Calls of a kind made on a file so far.
  int calls(const std::filesystem::path& file, Call call) const;

  // FileSystem
  int open(const std::filesystem::path& path, OpenMode mode,
           std::unique_ptr<OpenFile>& file) override;
  int status(const std::filesystem::path& path, FileStatus& status) override;
  int list(const std::filesystem::path& directory, std::vector<std::string>& names) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int remove(const std::filesystem::path& path) override;
  int create_directory(const std::filesystem::path& path) override;
  int remove_directory(const std::filesystem::path& path) override;
  int current_directory(std::filesystem::path& directory) override;
  std::uint64_t free_bytes(const std::filesystem::path& path) override;
  std::filesystem::path canonical(const std::filesystem::path& path) override;

  struct Node {
    FileKind kind = FileKind::regular;
    std::string data;
    std::uint64_t inode = 0;
    std::uint64_t capacity = UINT64_MAX;  // the disk is full at this size
    std::size_t most_per_write = SIZE_MAX;
    pid_t lock_holder = 0;            // another process's lock
    const void* locked_by = nullptr;  // the open file holding our lock
  };
  // Counts the call and runs what a test set up for it: 0 or the errno the
  // call fails with.
  int enter(const std::string& key, Call call);

 private:
  struct Trigger {
    Call call;
    int nth;
    int error;  // 0: run `action` only
    std::function<void()> action;
  };
  std::shared_ptr<Node> node(const std::filesystem::path& path) const;
  std::shared_ptr<Node> make_node(const std::filesystem::path& path, FileKind kind);
  bool refused(const std::filesystem::path& path) const;
  bool has_children(const std::string& key) const;

  std::filesystem::path cwd_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::map<std::string, std::vector<Trigger>> triggers_;
  std::map<std::pair<std::string, Call>, int> calls_;
  std::vector<std::string> refused_;
  std::uint64_t next_inode_ = 1;
};

}  // namespace survey::testing
