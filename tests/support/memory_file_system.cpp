#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace survey::testing {

namespace fs = std::filesystem;
using Call = MemoryFileSystem::Call;

namespace {

class MemoryFile final : public OpenFile {
 public:
  MemoryFile(MemoryFileSystem& files, std::string key, std::shared_ptr<MemoryFileSystem::Node> node,
             OpenMode mode)
      : files_(files), key_(std::move(key)), node_(std::move(node)), mode_(mode) {}
  ~MemoryFile() override { release(); }

  int read(char* data, std::size_t size, std::size_t& count) override {
    const int error = read_at(position_, data, size, count);
    position_ += count;
    return error;
  }
  int write(const char* data, std::size_t size, std::size_t& count) override {
    if (mode_ == OpenMode::append) position_ = node_->data.size();
    const int error = write_at(position_, data, size, count);
    position_ += count;
    return error;
  }
  int read_at(std::uint64_t offset, char* data, std::size_t size, std::size_t& count) override {
    count = 0;
    if (const int error = files_.enter(key_, Call::read)) return error;
    if (mode_ != OpenMode::read && mode_ != OpenMode::update) return EBADF;
    if (node_->kind == FileKind::directory) return EISDIR;
    if (offset >= node_->data.size()) return 0;
    count = std::min<std::size_t>(size, node_->data.size() - offset);
    std::copy_n(node_->data.data() + offset, count, data);
    return 0;
  }
  int write_at(std::uint64_t offset, const char* data, std::size_t size,
               std::size_t& count) override {
    count = 0;
    if (const int error = files_.enter(key_, Call::write)) return error;
    if (mode_ == OpenMode::read) return EBADF;
    if (offset >= node_->capacity) return ENOSPC;
    count = std::min<std::uint64_t>({size, node_->capacity - offset, node_->most_per_write});
    std::string& bytes = node_->data;
    if (bytes.size() < offset + count) bytes.resize(offset + count, '\0');
    std::copy_n(data, count, bytes.data() + offset);
    return 0;
  }
  int status(FileStatus& status) override {
    if (const int error = files_.enter(key_, Call::status)) return error;
    status = {node_->kind, node_->data.size(), {1, node_->inode}};
    return 0;
  }
  int truncate(std::uint64_t size) override {
    if (const int error = files_.enter(key_, Call::truncate)) return error;
    node_->data.resize(size, '\0');
    position_ = size;
    return 0;
  }
  int sync() override { return files_.enter(key_, Call::sync); }
  int try_lock(pid_t& holder) override {
    holder = 0;
    if (const int error = files_.enter(key_, Call::lock)) return error;
    if (node_->lock_holder != 0) {
      holder = node_->lock_holder;
      return EAGAIN;
    }
    node_->locked_by = this;
    return 0;
  }
  int try_lock_shared(pid_t& holder) override {
    holder = 0;
    if (const int error = files_.enter(key_, Call::lock)) return error;
    holder = node_->lock_holder;
    return holder != 0 ? EAGAIN : 0;
  }
  int wait_writable(int) override { return 0; }
  int close() override {
    release();
    return files_.enter(key_, Call::close);
  }

 private:
  void release() {
    if (node_->locked_by == this) node_->locked_by = nullptr;
  }

  MemoryFileSystem& files_;
  std::string key_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  OpenMode mode_;
  std::uint64_t position_ = 0;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem(fs::path cwd) : cwd_(fs::path("/") / cwd) {
  cwd_ = cwd_.lexically_normal();
  make_node("/", FileKind::directory);
  make_directory(cwd_);
}

fs::path MemoryFileSystem::full(const fs::path& path) const {
  fs::path p = (cwd_ / path).lexically_normal();
  if (p.has_filename() || p == p.root_path()) return p;
  return p.parent_path();  // "dir/" is "dir"
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::node(const fs::path& path) const {
  const auto it = nodes_.find(full(path).string());
  return it == nodes_.end() ? nullptr : it->second;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::make_node(const fs::path& path,
                                                                    FileKind kind) {
  auto made = std::make_shared<Node>();
  made->kind = kind;
  made->inode = next_inode_++;
  nodes_[full(path).string()] = made;
  return made;
}

void MemoryFileSystem::make_directory(const fs::path& path) {
  const fs::path p = full(path);
  if (p != p.root_path() && !node(p.parent_path())) make_directory(p.parent_path());
  if (!node(p)) make_node(p, FileKind::directory);
}

void MemoryFileSystem::put(const fs::path& path, std::string_view bytes) {
  const fs::path p = full(path);
  make_directory(p.parent_path());
  std::shared_ptr<Node> n = node(p);
  if (!n) n = make_node(p, FileKind::regular);
  n->data = bytes;
}

void MemoryFileSystem::make_special(const fs::path& path) {
  make_directory(full(path).parent_path());
  make_node(path, FileKind::other);
}

void MemoryFileSystem::link(const fs::path& existing, const fs::path& name) {
  nodes_[full(name).string()] = node(existing);
}

bool MemoryFileSystem::exists(const fs::path& path) const { return node(path) != nullptr; }

std::string MemoryFileSystem::bytes(const fs::path& path) const {
  const std::shared_ptr<Node> n = node(path);
  return n ? n->data : std::string();
}

bool MemoryFileSystem::erase(const fs::path& path) { return nodes_.erase(full(path).string()) > 0; }

void MemoryFileSystem::fill_disk_at(const fs::path& file, std::uint64_t bytes) {
  if (!node(file)) put(file, "");
  node(file)->capacity = bytes;
}

void MemoryFileSystem::short_writes(const fs::path& file, std::size_t most) {
  if (!node(file)) put(file, "");
  node(file)->most_per_write = most;
}

void MemoryFileSystem::fail(const fs::path& file, Call call, int error, int nth) {
  triggers_[full(file).string()].push_back({call, nth, error, nullptr});
}

void MemoryFileSystem::refuse_writes(const fs::path& path) {
  refused_.push_back(full(path).string());
}

void MemoryFileSystem::before(const fs::path& file, Call call, int nth,
                              std::function<void()> action) {
  triggers_[full(file).string()].push_back({call, nth, 0, std::move(action)});
}

void MemoryFileSystem::hold_lock(const fs::path& file, pid_t holder) {
  if (!node(file)) put(file, "");
  node(file)->lock_holder = holder;
}

void MemoryFileSystem::release_lock(const fs::path& file) {
  if (const std::shared_ptr<Node> n = node(file)) n->lock_holder = 0;
}

int MemoryFileSystem::calls(const fs::path& file, Call call) const {
  const auto it = calls_.find({full(file).string(), call});
  return it == calls_.end() ? 0 : it->second;
}

int MemoryFileSystem::enter(const std::string& key, Call call) {
  const int n = ++calls_[{key, call}];
  const auto it = triggers_.find(key);
  if (it == triggers_.end()) return 0;
  int error = 0;
  // A copy: an action may set up further faults.
  const std::vector<Trigger> triggers = it->second;
  for (const Trigger& t : triggers) {
    if (t.call != call || t.nth != n) continue;
    if (t.action) t.action();
    if (t.error != 0) error = t.error;
  }
  return error;
}

bool MemoryFileSystem::has_children(const std::string& key) const {
  const auto it = nodes_.upper_bound(key + "/");
  return it != nodes_.end() && it->first.starts_with(key + "/");
}

bool MemoryFileSystem::refused(const fs::path& path) const {
  const std::string p = full(path).string();
  return std::find(refused_.begin(), refused_.end(), p) != refused_.end();
}

int MemoryFileSystem::open(const fs::path& path, OpenMode mode, std::unique_ptr<OpenFile>& file) {
  const fs::path p = full(path);
  if (const int error = enter(p.string(), Call::open)) return error;
  const std::shared_ptr<Node> parent = node(p.parent_path());
  if (!parent) return ENOENT;
  if (parent->kind != FileKind::directory) return ENOTDIR;
  std::shared_ptr<Node> n = node(p);
  const bool writing = mode != OpenMode::read;
  if (!n) {
    if (!writing) return ENOENT;
    if (refused(p.parent_path())) return EACCES;
    n = make_node(p, FileKind::regular);
  } else if (writing) {
    if (n->kind == FileKind::directory) return EISDIR;
    if (refused(p)) return EACCES;
    if (mode == OpenMode::write && n->kind == FileKind::regular) n->data.clear();
  }
  file = std::make_unique<MemoryFile>(*this, p.string(), n, mode);
  return 0;
}

int MemoryFileSystem::status(const fs::path& path, FileStatus& status) {
  status = FileStatus();
  const std::shared_ptr<Node> n = node(path);
  if (!n) return ENOENT;
  status = {n->kind, n->data.size(), {1, n->inode}};
  return 0;
}

int MemoryFileSystem::list(const fs::path& directory, std::vector<std::string>& names) {
  names.clear();
  const fs::path dir = full(directory);
  if (const int error = enter(dir.string(), Call::list)) return error;
  const std::shared_ptr<Node> n = node(dir);
  if (!n) return ENOENT;
  if (n->kind != FileKind::directory) return ENOTDIR;
  for (const auto& [key, entry] : nodes_) {
    const fs::path p(key);
    if (p != p.root_path() && p.parent_path() == dir) names.push_back(p.filename().string());
  }
  return 0;
}

// A directory goes with everything in it; what `to` named goes (an
// empty directory only, as the host's rename allows).
int MemoryFileSystem::rename(const fs::path& from, const fs::path& to) {
  const std::string old_key = full(from).string(), new_key = full(to).string();
  if (const int error = enter(old_key, Call::rename)) return error;
  const std::shared_ptr<Node> n = node(from);
  if (!n) return ENOENT;
  const std::shared_ptr<Node> parent = node(full(to).parent_path());
  if (!parent || parent->kind != FileKind::directory) return ENOENT;
  if (refused(full(to).parent_path()) || refused(full(from).parent_path())) return EACCES;
  if (old_key == new_key) return 0;
  if (const std::shared_ptr<Node> there = node(to)) {
    if ((there->kind == FileKind::directory) != (n->kind == FileKind::directory))
      return there->kind == FileKind::directory ? EISDIR : ENOTDIR;
    if (there->kind == FileKind::directory && has_children(new_key)) return ENOTEMPTY;
  }
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    const std::string& key = it->first;
    if (key == old_key || key.starts_with(old_key + "/")) {
      moved.emplace_back(new_key + key.substr(old_key.size()), it->second);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, moved_node] : moved) nodes_[key] = moved_node;
  return 0;
}

int MemoryFileSystem::remove(const fs::path& path) {
  const std::shared_ptr<Node> n = node(path);
  if (!n) return ENOENT;
  if (n->kind == FileKind::directory) return EISDIR;
  if (refused(full(path).parent_path())) return EACCES;
  erase(path);
  return 0;
}

int MemoryFileSystem::create_directory(const fs::path& path) {
  if (node(path)) return EEXIST;
  const std::shared_ptr<Node> parent = node(full(path).parent_path());
  if (!parent) return ENOENT;
  if (parent->kind != FileKind::directory) return ENOTDIR;
  if (refused(full(path).parent_path())) return EACCES;
  make_node(path, FileKind::directory);
  return 0;
}

int MemoryFileSystem::remove_directory(const fs::path& path) {
  const std::shared_ptr<Node> n = node(path);
  if (!n) return ENOENT;
  if (n->kind != FileKind::directory) return ENOTDIR;
  if (has_children(full(path).string())) return ENOTEMPTY;
  if (refused(full(path).parent_path())) return EACCES;
  erase(path);
  return 0;
}

int MemoryFileSystem::current_directory(fs::path& directory) {
  directory = cwd_;
  return 0;
}

// A disk of 1,000,000 bytes; a file's own limit is not the disk's.
std::uint64_t MemoryFileSystem::free_bytes(const fs::path&) {
  std::uint64_t used = 0;
  for (const auto& [key, n] : nodes_) used += n->data.size();
  return used < 1000000 ? 1000000 - used : 0;
}

fs::path MemoryFileSystem::canonical(const fs::path& path) { return full(path); }

}  // namespace survey::testing
