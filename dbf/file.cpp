// The real file system (POSIX) and the memory one used by tests.
//
// Whole-file locks use flock(2) and record locks use open file description
// locks (F_OFD_SETLK): both belong to one open of the file, so two opens in one
// process conflict just as two processes do, and closing some other descriptor
// of the same file never drops them. The two kinds are independent, so a range
// unlock never loosens the whole-file lock.
#include "file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

namespace qv::dbf {
namespace {

std::string errno_text(int e) { return std::system_category().message(e); }

// Takes the error number as an argument, because building the message may itself change errno.
Status os_error(const std::string& name, const char* what, int e) {
  return Status::io(name + ": " + what + ": " + errno_text(e));
}

// File systems whose files live on a local disk or in memory. Only their
// files are mapped: on a network file system a lost server would turn a
// read of the view into a fatal signal instead of an error.
bool local_file_system(int fd) {
  struct statfs st;
  // A failed query counts as not local, so the file is left unmapped.
  if (::fstatfs(fd, &st) != 0) return false;
  // The type and signedness of f_type differ between platforms; the cast lets values such as
  // 0xF2F52010 compare as written.
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0x794C7630:  // overlayfs
      return true;
    default:
      return false;
  }
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixFile() override {
    unmap();
    ::close(fd_);  // also releases both kinds of lock
  }

  uint8_t* map(uint64_t len, bool writable) override {
    unmap();
    if (len == 0 || len > uint64_t(SIZE_MAX) || !local_file_system(fd_)) return nullptr;
    void* p = ::mmap(nullptr, size_t(len), PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    // Parts of the file that the view faults in from disk are read in whole
    // aligned 2 MiB pieces, kept as huge pages that the view maps with one
    // translation entry each (as the pieces an index build writes whole). Without it a table read back after the page cache let
    // it go comes back in small pages, and look-ups that jump about a big
    // table cost about 1.7 times as much. Kernels or settings without huge
    // pages refuse the hint, harmlessly.
    (void)::madvise(p, size_t(len), MADV_HUGEPAGE);
    view_ = static_cast<uint8_t*>(p);
    view_len_ = size_t(len);
    return view_;
  }

  void unmap() override {
    // Clearing the members makes a second call harmless, which map and the destructor rely on.
    if (view_) ::munmap(view_, view_len_);
    view_ = nullptr;
    view_len_ = 0;
  }

  void will_store(uint64_t off, uint64_t len) override {
#ifdef __linux__
    constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE (Linux 5.14); older kernels refuse it, harmlessly
    const uint64_t from = off & ~uint64_t(4095);
    if (!view_ || from >= view_len_) return;
    (void)::madvise(view_ + from, size_t(std::min<uint64_t>(off + len, view_len_) - from), kPopulateWrite);
#else
    (void)off, (void)len;
#endif
  }

  std::shared_ptr<const uint8_t> view(uint64_t len) override {
    if (len == 0 || len > uint64_t(SIZE_MAX) || !local_file_system(fd_)) return nullptr;
    void* p = ::mmap(nullptr, size_t(len), PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    (void)::madvise(p, size_t(len), MADV_HUGEPAGE);
    ++*views_;
    return std::shared_ptr<const uint8_t>(static_cast<const uint8_t*>(p),
                                          [n = size_t(len), views = views_](const uint8_t* q) {
                                            ::munmap(const_cast<uint8_t*>(q), n);
                                            --*views;
                                          });
  }

  // Loops because pread may return less than asked. Reaching the end of the file is still ok, so
  // the caller must compare *got with n to notice a short read.
  Status read_at(uint64_t off, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
      ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        // Bytes read before the error are reported too.
        if (got) *got = done;
        return os_error(name_, "read", errno);
      }
      if (r == 0) break;  // end of file
      done += static_cast<size_t>(r);
    }
    if (got) *got = done;
    return Status::ok();
  }

  // On failure the leading part of the data may already be in the file, since earlier rounds of
  // the loop are not undone.
  Status write_at(uint64_t off, const void* buf, size_t n) override {
    size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    while (done < n) {
      ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return os_error(name_, "write", errno);
      }
      // Bytes are still due here, so treating 0 as progress would loop forever.
      if (r == 0) return Status::io(name_ + ": write: no progress (disk full?)");
      done += static_cast<size_t>(r);
    }
    return Status::ok();
  }

  Result<uint64_t> size() override {
#ifdef STATX_SIZE
    // The size alone: a stat that also reads the times makes the next write
    // give the file a fine-grained new time, an inode write in every later
    // sync of a file that is written and synced over and over.
    struct statx sx;
    if (::statx(fd_, "", AT_EMPTY_PATH, STATX_SIZE, &sx) == 0 && (sx.stx_mask & STATX_SIZE))
      return static_cast<uint64_t>(sx.stx_size);
#endif
    struct stat st;
    if (::fstat(fd_, &st) != 0) return os_error(name_, "stat", errno);
    return static_cast<uint64_t>(st.st_size);
  }

  Status truncate(uint64_t size) override {
    if (view_ || *views_ > 0) return Status::invalid(name_ + ": truncate: the file is mapped");
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return os_error(name_, "truncate", errno);
    }
    return Status::ok();
  }

  Status sync() override {
    // Linux keeps one page cache for both: fdatasync also writes out the
    // pages stored into through a shared view.
    while (::fdatasync(fd_) != 0) {
      if (errno != EINTR) return os_error(name_, "sync", errno);
    }
    return Status::ok();
  }

  // Only a hint that starts writing dirty pages early. It neither waits nor reports errors, so
  // durability still needs sync.
  void start_writeback(uint64_t off, uint64_t len) override {
#ifdef __linux__
    (void)::sync_file_range(fd_, static_cast<off_t>(off), static_cast<off_t>(len), SYNC_FILE_RANGE_WRITE);
#else
    (void)off, (void)len;
#endif
  }

  Status lock(LockKind kind) override {
    // LOCK_NB makes a conflict return at once instead of waiting. Calling again with another kind
    // converts the lock this open holds.
    int op = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    while (::flock(fd_, op) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return Status::locked(name_ + ": in use by another program or window");
      return os_error(name_, "lock", errno);
    }
    return Status::ok();
  }

  // Record locks are requested as exclusive, and a conflict is reported rather than waited for.
  Status lock_range(uint64_t off, uint64_t len) override { return range(F_WRLCK, off, len); }
  Status unlock_range(uint64_t off, uint64_t len) override { return range(F_UNLCK, off, len); }

  int64_t mtime_ns() override {
    struct stat st;
    // A failed stat gives 0, the same value as a file dated at the epoch.
    if (::fstat(fd_, &st) != 0) return 0;
    // Widened before multiplying, as seconds in nanoseconds do not fit 32 bits.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }

  const std::string& name() const override { return name_; }

 private:
  Status range(short type, uint64_t off, uint64_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    // A length of 0 locks from off to the end of the file, however far it grows.
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;  // required by OFD locks
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      // POSIX allows either code for a conflicting lock, so both mean the record is taken.
      if (errno == EAGAIN || errno == EACCES) return Status::locked(name_ + ": record in use by another program or window");
      // A read-only open cannot take a write lock; take a read lock instead,
      // which still conflicts with every writer's lock.
      if (errno == EBADF && fl.l_type == F_WRLCK) { fl.l_type = F_RDLCK; continue; }
      return os_error(name_, "record lock", errno);
    }
    return Status::ok();
  }

  int fd_;
  std::string name_;
  uint8_t* view_ = nullptr;
  size_t view_len_ = 0;
  // How many views of view() are still held, their own and the File's.
  std::shared_ptr<std::atomic<int>> views_ = std::make_shared<std::atomic<int>>(0);
};

// New files are the owner's and the group's (further limited by the umask), never everyone's.
constexpr mode_t kCreateMode = 0660;

class PosixFs final : public Fs {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, OpenFlags flags) override {
    int f = O_CLOEXEC;
    switch (flags) {
      case OpenFlags::ReadOnly: f |= O_RDONLY; break;
      case OpenFlags::ReadWrite: f |= O_RDWR; break;
      case OpenFlags::CreateTruncate: f |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    int fd;
    do fd = ::open(path.c_str(), f, kCreateMode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      int e = errno;
      if (e == ENOENT) return Status::not_found(path + ": " + errno_text(e));
      return os_error(path, "open", e);
    }
    // A replacement made beside a file (`<file>.new`, renamed over it later) gets that file's
    // mode, so a table only its owner may read stays so after a pack.
    constexpr std::string_view kNew = ".new";
    struct stat st;
    if (flags == OpenFlags::CreateTruncate && path.ends_with(kNew) &&
        ::stat(path.substr(0, path.size() - kNew.size()).c_str(), &st) == 0)
      (void)::fchmod(fd, st.st_mode & 0777);
    return std::unique_ptr<File>(new PosixFile(fd, path));
  }

  bool exists(const std::string& path) override {
    struct stat st;
    // True for directories as well, and false when the path cannot be examined, for instance for
    // lack of permission.
    return ::stat(path.c_str(), &st) == 0;
  }

  Status remove(const std::string& path) override {
    // Only the name goes away; a File still open on it keeps working on the old contents.
    if (::unlink(path.c_str()) != 0) {
      int e = errno;
      if (e == ENOENT) return Status::not_found(path + ": " + errno_text(e));
      return os_error(path, "remove", e);
    }
    return Status::ok();
  }

  Status rename(const std::string& from, const std::string& to) override {
    // An existing target is replaced in one step, so other processes see either the old file or
    // the new one under that name.
    if (::rename(from.c_str(), to.c_str()) != 0) {
      int e = errno;
      if (e == ENOENT) return Status::not_found(from + ": " + errno_text(e));
      return os_error(from, ("rename to " + to).c_str(), e);
    }
    return Status::ok();
  }
};

}  // namespace

Fs& posix_fs() {
  // Built on the first call, which the language makes thread-safe, and shared by all callers; the
  // object has no state of its own.
  static PosixFs fs;
  return fs;
}

// ---------------------------------------------------------------------------
// MemoryFs

namespace {

// Contents and locks of one file, shared by the name table and every open MemFile. It therefore
// outlives removal or replacement of its name until the last open is gone.
struct MemNode {
  std::vector<uint8_t> data;
  int64_t mtime_ns = 0;
  // Whole-file locks by holder (the File object's id).
  std::map<uint64_t, LockKind> holders;
  // The owner is a MemFile id, so two opens of one file conflict just as separate descriptors do.
  struct Range { uint64_t owner, off, len; };
  std::vector<Range> ranges;
};

bool overlaps(uint64_t a, uint64_t alen, uint64_t b, uint64_t blen) {
  // A length of 0 means "to the end of the file", as with fcntl.
  uint64_t aend = alen == 0 ? UINT64_MAX : a + alen;
  // Ends are exclusive: ranges 0 to 10 and 10 to 15 only touch and do not overlap.
  uint64_t bend = blen == 0 ? UINT64_MAX : b + blen;
  return a < bend && b < aend;
}

// State of one memory file system. The single mutex guards the name table, the counters and the
// contents and locks of all nodes.
struct MemState {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<MemNode>> files;
  // Ids only go up, so a later open does not inherit the locks of a closed one.
  uint64_t next_id = 1;
  // A counter instead of real time: each change takes the next tick, so two writes in quick
  // succession still get different mtimes.
  int64_t clock = 1;
  int writes = 0;
  int fail_at = 0;  // the write count at which writes start failing; 0 = never
  bool tear = false;

  // Counts one write or truncate; false when it must fail.
  bool count_write() {
    ++writes;
    // Once the limit is reached, later writes fail too, until fail_writes_after sets a new one.
    return fail_at == 0 || writes < fail_at;
  }
};

// One open of a memory file. It holds the shared state as well as the node, so it may outlive the
// MemoryFs that made it.
class MemFile final : public File {
 public:
  MemFile(std::shared_ptr<MemState> fs, std::shared_ptr<MemNode> node, std::string name,
          uint64_t id, bool writable)
      : fs_(std::move(fs)), node_(std::move(node)), name_(std::move(name)), id_(id), writable_(writable) {}

  ~MemFile() override {
    // Releases the locks of this open, as closing a descriptor does; those of other opens stay.
    std::lock_guard<std::mutex> g(fs_->mu);
    node_->holders.erase(id_);
    std::erase_if(node_->ranges, [&](const MemNode::Range& r) { return r.owner == id_; });
  }

  Status read_at(uint64_t off, void* buf, size_t n, size_t* got) override {
    std::lock_guard<std::mutex> g(fs_->mu);
    size_t have = 0;
    // Reading at or past the end gives 0 bytes and still succeeds, like read_at of the real file.
    if (off < node_->data.size()) have = std::min<uint64_t>(n, node_->data.size() - off);
    if (have) std::memcpy(buf, node_->data.data() + off, have);
    if (got) *got = have;
    return Status::ok();
  }

  Status write_at(uint64_t off, const void* buf, size_t n) override {
    std::lock_guard<std::mutex> g(fs_->mu);
    // Checked before counting, so a write refused as read-only does not use up the failure budget.
    if (!writable_) return Status::io(name_ + ": write: file opened read-only");
    if (!fs_->count_write()) {
      // A torn write stores the first half and still reports failure: of 9 bytes, 4 arrive.
      if (fs_->tear) put(off, buf, n / 2);
      return Status::io(name_ + ": write: injected failure");
    }
    put(off, buf, n);
    return Status::ok();
  }

  // The caller must already hold the mutex, which is not recursive; taking it here would deadlock.
  void put(uint64_t off, const void* buf, size_t n) {
    // Writing past the end fills the gap with zeros, as a real file reads back.
    if (node_->data.size() < off + n) node_->data.resize(off + n);
    if (n) std::memcpy(node_->data.data() + off, buf, n);
    node_->mtime_ns = ++fs_->clock;
  }

  Result<uint64_t> size() override {
    std::lock_guard<std::mutex> g(fs_->mu);
    return static_cast<uint64_t>(node_->data.size());
  }

  Status truncate(uint64_t size) override {
    std::lock_guard<std::mutex> g(fs_->mu);
    if (!writable_) return Status::io(name_ + ": truncate: file opened read-only");
    // Counted like a write, but a failed truncate leaves the contents whole even when tearing is
    // on.
    if (!fs_->count_write()) return Status::io(name_ + ": truncate: injected failure");
    node_->data.resize(size);
    node_->mtime_ns = ++fs_->clock;
    return Status::ok();
  }

  Status sync() override { return Status::ok(); }

  Status lock(LockKind kind) override {
    std::lock_guard<std::mutex> g(fs_->mu);
    for (const auto& [holder, held] : node_->holders) {
      // The lock already held by this open is passed over, so it can change from shared to
      // exclusive when nobody else holds one.
      if (holder == id_) continue;
      if (kind == LockKind::Exclusive || held == LockKind::Exclusive)
        return Status::locked(name_ + ": in use by another program or window");
    }
    // Overwrites the former kind, leaving one entry per open.
    node_->holders[id_] = kind;
    return Status::ok();
  }

  Status lock_range(uint64_t off, uint64_t len) override {
    std::lock_guard<std::mutex> g(fs_->mu);
    for (const auto& r : node_->ranges)
      if (r.owner != id_ && overlaps(r.off, r.len, off, len))
        return Status::locked(name_ + ": record in use by another program or window");
    // Locking the same range twice adds a second entry; one unlock_range removes both.
    node_->ranges.push_back({id_, off, len});
    return Status::ok();
  }

  Status unlock_range(uint64_t off, uint64_t len) override {
    std::lock_guard<std::mutex> g(fs_->mu);
    std::erase_if(node_->ranges, [&](const MemNode::Range& r) {
      // A range is dropped whole even if the given one covers just part of it: after locking 0 to
      // 100, unlocking 10 to 15 frees all of it.
      return r.owner == id_ && overlaps(r.off, r.len, off, len);
    });
    return Status::ok();
  }

  int64_t mtime_ns() override {
    std::lock_guard<std::mutex> g(fs_->mu);
    return node_->mtime_ns;
  }

  const std::string& name() const override { return name_; }

 private:
  std::shared_ptr<MemState> fs_;
  std::shared_ptr<MemNode> node_;
  std::string name_;
  uint64_t id_;
  bool writable_;
};

}  // namespace

// Derives from MemState so that its shared_ptr converts to the one MemFile keeps.
struct MemoryFs::Impl : MemState {};

MemoryFs::MemoryFs() : impl_(std::make_shared<Impl>()) {}
MemoryFs::~MemoryFs() = default;

Result<std::unique_ptr<File>> MemoryFs::open(const std::string& path, OpenFlags flags) {
  std::lock_guard<std::mutex> g(impl_->mu);
  auto it = impl_->files.find(path);
  if (flags == OpenFlags::CreateTruncate) {
    if (it == impl_->files.end()) {
      // Creating a new name is not counted as a write; emptying an existing file is.
      it = impl_->files.emplace(path, std::make_shared<MemNode>()).first;
    } else {
      // Failing before the clear leaves the old bytes in place.
      if (!impl_->count_write()) return Status::io(path + ": open: injected failure");
      // Other opens share this node, so they see the file become empty at once.
      it->second->data.clear();
    }
    it->second->mtime_ns = ++impl_->clock;
  } else if (it == impl_->files.end()) {
    return Status::not_found(path + ": No such file or directory");
  }
  return std::unique_ptr<File>(new MemFile(impl_, it->second, path, impl_->next_id++,
                                           flags != OpenFlags::ReadOnly));
}

bool MemoryFs::exists(const std::string& path) {
  std::lock_guard<std::mutex> g(impl_->mu);
  return impl_->files.count(path) != 0;
}

Status MemoryFs::remove(const std::string& path) {
  std::lock_guard<std::mutex> g(impl_->mu);
  // Files still open keep their bytes, as after unlink(2).
  if (impl_->files.erase(path) == 0) return Status::not_found(path + ": No such file or directory");
  return Status::ok();
}

Status MemoryFs::rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> g(impl_->mu);
  auto it = impl_->files.find(from);
  if (it == impl_->files.end()) return Status::not_found(from + ": No such file or directory");
  // This copy keeps the node alive across the erase. Erasing before inserting also makes a rename
  // onto the same name keep the file.
  auto node = it->second;
  impl_->files.erase(it);
  // A node already stored under the target name is replaced, but Files open on it keep the old
  // contents.
  impl_->files[to] = std::move(node);
  return Status::ok();
}

// Creates an empty file when the path is unknown. The reference is used after the mutex is
// released, so no other thread may touch the file meanwhile; changes made through it do not move
// the mtime.
std::vector<uint8_t>& MemoryFs::bytes(const std::string& path) {
  std::lock_guard<std::mutex> g(impl_->mu);
  auto& node = impl_->files[path];
  if (!node) node = std::make_shared<MemNode>();
  return node->data;
}

void MemoryFs::fail_writes_after(int n) {
  std::lock_guard<std::mutex> g(impl_->mu);
  // Counts from now: with 5 writes done, n = 3 sets the limit to 8, so writes 6 and 7 succeed and
  // the eighth fails. Zero or less turns failures off.
  impl_->fail_at = n <= 0 ? 0 : impl_->writes + n;
}

void MemoryFs::tear_failed_writes(bool on) {
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->tear = on;
}

int MemoryFs::writes_done() const {
  std::lock_guard<std::mutex> g(impl_->mu);
  // Includes the attempts that were made to fail, since counting comes before the test.
  return impl_->writes;
}

}  // namespace qv::dbf
