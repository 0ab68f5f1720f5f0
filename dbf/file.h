// The one door through which the engine touches storage. Real files, memory
// files and fault-injecting wrappers all implement File, so tests can cut a file
// at any length or fail the Nth write and check that the table still reopens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "status.h"

namespace qv::dbf {

enum class LockKind { Exclusive, Shared };

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at off; *got tells how many (fewer only at end of file).
  virtual Status read_at(uint64_t off, void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at off, growing the file when needed.
  virtual Status write_at(uint64_t off, const void* buf, size_t n) = 0;
  virtual Result<uint64_t> size() = 0;
  virtual Status truncate(uint64_t size) = 0;
  // Durable flush: returns when the bytes written so far survive a power cut.
  virtual Status sync() = 0;
  // A hint: starts writing the bytes in [off, off+len) already handed over
  // to the disk without waiting for them, so that a later sync has less left
  // to wait for. Changes nothing that is read back; failures show at sync.
  virtual void start_writeback(uint64_t off, uint64_t len) { (void)off, (void)len; }
  // Whole-file advisory lock held until unlock or close; fails at once with
  // Locked when another open file (any process) holds a conflicting lock.
  virtual Status lock(LockKind kind) = 0;
  // Byte-range lock for shared mode (one record); Locked when held elsewhere.
  virtual Status lock_range(uint64_t off, uint64_t len) = 0;
  virtual Status unlock_range(uint64_t off, uint64_t len) = 0;
  // Modification time in nanoseconds since the epoch (0 when unknown). On
  // file systems with fine-grained times, asking makes the next write record
  // a new time in the inode, which the next sync then writes too: callers
  // that sync often ask only when they must.
  virtual int64_t mtime_ns() = 0;
  // A shared view of the file's first `len` bytes in memory (len may reach
  // past the end, for the file to grow into), or nullptr when this file is
  // not mapped: memory files, files on network or unknown file systems, or a
  // failure. Bytes written with write_at show in the view at once; with
  // `writable`, a store into the view below the end of the file is a write
  // of those bytes, and sync() makes it durable like any other. Touching the
  // view past the end of the file is not allowed. The view lasts until the
  // next map() or unmap(), or until the File is gone; truncate() is refused
  // while it is held.
  virtual uint8_t* map(uint64_t len, bool writable) { (void)len, (void)writable; return nullptr; }
  virtual void unmap() {}
  // A hint: bytes of map()'s writable view in [off, off+len), below the end
  // of the file, are about to be stored into. Their pages are made writable
  // in one go instead of by a fault each; those left unchanged are written
  // back as they are. Changes nothing that is read.
  virtual void will_store(uint64_t off, uint64_t len) { (void)off, (void)len; }
  // A read-only view of the file's first `len` bytes, like map() but of its
  // own: it lasts as long as the pointer returned (past the next map() or
  // view(), and past the File itself), so several may be held at once.
  // Null when this file is not mapped. Bytes written with write_at show in
  // it at once; touching it past the end of the file is not allowed, and
  // truncate() is refused while one is held.
  virtual std::shared_ptr<const uint8_t> view(uint64_t len) { (void)len; return nullptr; }
  virtual const std::string& name() const = 0;
};

enum class OpenFlags { ReadOnly, ReadWrite, CreateTruncate };

// Where files come from: the real file system, or a memory one in tests.
class Fs {
 public:
  virtual ~Fs() = default;
  virtual Result<std::unique_ptr<File>> open(const std::string& path, OpenFlags flags) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual Status remove(const std::string& path) = 0;
  virtual Status rename(const std::string& from, const std::string& to) = 0;
};

// The process-wide real file system (POSIX open/pread/pwrite, flock and
// record locks). Files it creates are the owner's and the group's (0660,
// then the umask); a `<file>.new` made beside a file takes that file's mode,
// so a pack leaves a table only its owner may read as it was.
Fs& posix_fs();

// A file system held in memory. Files outlive the File objects opened on them,
// so a test can close a table, damage its bytes and open it again.
class MemoryFs : public Fs {
 public:
  MemoryFs();
  ~MemoryFs() override;
  Result<std::unique_ptr<File>> open(const std::string& path, OpenFlags flags) override;
  bool exists(const std::string& path) override;
  Status remove(const std::string& path) override;
  Status rename(const std::string& from, const std::string& to) override;

  // Direct access to a file's bytes (created empty when missing).
  std::vector<uint8_t>& bytes(const std::string& path);
  // Fault injection: the Nth write from now on (1-based) and every later one
  // fail with Io; 0 turns it off. Counts writes on every file of this Fs.
  void fail_writes_after(int n);
  // With torn writes on, a failing write first stores the first half of its
  // bytes, as a power cut in the middle of a write may.
  void tear_failed_writes(bool on);
  int writes_done() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace qv::dbf
