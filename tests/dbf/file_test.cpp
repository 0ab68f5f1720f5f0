// The File seam: the same behaviour from the real and the memory file system,
// locks that conflict between two opens in one process and across processes,
// and write-failure injection.
#include "file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::dbf {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qvfileXXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Both file systems must behave alike; the posix one works in a temp dir.
class FileTest : public ::testing::TestWithParam<const char*> {
 protected:
  Fs& fsys() { return std::string(GetParam()) == "posix" ? posix_fs() : static_cast<Fs&>(mem_); }
  std::string path(const std::string& leaf) { return (dir_.path / leaf).string(); }
  std::unique_ptr<File> open(const std::string& p, OpenFlags f) {
    auto r = fsys().open(p, f);
    EXPECT_TRUE(r.is_ok()) << r.status().message();
    return r.is_ok() ? std::move(r).value() : nullptr;
  }
  TempDir dir_;
  MemoryFs mem_;
};

TEST_P(FileTest, WriteReadSizeTruncateRoundTrip) {
  auto f = open(path("a.dbf"), OpenFlags::CreateTruncate);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->write_at(0, "hello", 5).is_ok());
  ASSERT_TRUE(f->write_at(10, "world", 5).is_ok());  // leaves a zero-filled hole
  // Writeback is only a hint: neither the bytes nor the size change, not
  // even for a range past the end.
  f->start_writeback(0, 15);
  f->start_writeback(1 << 20, 4096);
  EXPECT_EQ(f->size().value(), 15u);

  char buf[32] = {};
  size_t got = 0;
  ASSERT_TRUE(f->read_at(0, buf, sizeof buf, &got).is_ok());
  EXPECT_EQ(got, 15u);  // short read at end of file
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(std::string(buf + 5, 5), std::string(5, '\0'));
  EXPECT_EQ(std::string(buf + 10, 5), "world");
  ASSERT_TRUE(f->read_at(100, buf, 4, &got).is_ok());
  EXPECT_EQ(got, 0u);

  ASSERT_TRUE(f->truncate(3).is_ok());
  EXPECT_EQ(f->size().value(), 3u);
  EXPECT_TRUE(f->sync().is_ok());
  EXPECT_EQ(f->name(), path("a.dbf"));
  f.reset();

  // The bytes outlive the File object.
  auto g = open(path("a.dbf"), OpenFlags::ReadOnly);
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->read_at(0, buf, sizeof buf, &got).is_ok());
  EXPECT_EQ(std::string(buf, got), "hel");
  EXPECT_FALSE(g->write_at(0, "x", 1).is_ok());  // read-only
}

TEST_P(FileTest, MissingFileIsNotFoundAndRenameRemoveWork) {
  auto r = fsys().open(path("none.dbf"), OpenFlags::ReadWrite);
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.status().code(), StatusCode::NotFound);
  EXPECT_NE(r.status().message().find("none.dbf"), std::string::npos);

  ASSERT_TRUE(open(path("a"), OpenFlags::CreateTruncate));
  EXPECT_TRUE(fsys().exists(path("a")));
  ASSERT_TRUE(fsys().rename(path("a"), path("b")).is_ok());
  EXPECT_FALSE(fsys().exists(path("a")));
  EXPECT_TRUE(fsys().exists(path("b")));
  ASSERT_TRUE(fsys().remove(path("b")).is_ok());
  EXPECT_FALSE(fsys().exists(path("b")));
  EXPECT_EQ(fsys().remove(path("b")).code(), StatusCode::NotFound);
}

TEST_P(FileTest, WholeFileLocksConflictBetweenTwoOpensInOneProcess) {
  auto a = open(path("t.dbf"), OpenFlags::CreateTruncate);
  auto b = open(path("t.dbf"), OpenFlags::ReadWrite);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->lock(LockKind::Exclusive).is_ok());
  EXPECT_EQ(b->lock(LockKind::Exclusive).code(), StatusCode::Locked);
  EXPECT_EQ(b->lock(LockKind::Shared).code(), StatusCode::Locked);

  // Closing a third, unrelated open of the same file keeps a's lock.
  open(path("t.dbf"), OpenFlags::ReadWrite).reset();
  EXPECT_EQ(b->lock(LockKind::Exclusive).code(), StatusCode::Locked);

  a.reset();  // closing releases
  EXPECT_TRUE(b->lock(LockKind::Shared).is_ok());
  auto c = open(path("t.dbf"), OpenFlags::ReadWrite);
  EXPECT_TRUE(c->lock(LockKind::Shared).is_ok());  // shared with shared
  EXPECT_EQ(c->lock(LockKind::Exclusive).code(), StatusCode::Locked);
}

TEST_P(FileTest, RangeLocksConflictOnlyWhereTheyOverlap) {
  auto a = open(path("t.dbf"), OpenFlags::CreateTruncate);
  auto b = open(path("t.dbf"), OpenFlags::ReadWrite);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->lock(LockKind::Shared).is_ok());
  ASSERT_TRUE(b->lock(LockKind::Shared).is_ok());
  ASSERT_TRUE(a->lock_range(100, 10).is_ok());
  EXPECT_EQ(b->lock_range(105, 10).code(), StatusCode::Locked);
  EXPECT_TRUE(b->lock_range(110, 10).is_ok());
  ASSERT_TRUE(a->unlock_range(100, 10).is_ok());
  EXPECT_TRUE(b->lock_range(105, 5).is_ok());
  // The whole-file shared lock survives the range unlock.
  auto c = open(path("t.dbf"), OpenFlags::ReadWrite);
  EXPECT_EQ(c->lock(LockKind::Exclusive).code(), StatusCode::Locked);
}

INSTANTIATE_TEST_SUITE_P(Both, FileTest, ::testing::Values("posix", "memory"),
                         [](const auto& info) { return std::string(info.param); });

// A lock held here is refused to another process, and the other's to us.
TEST(PosixFileTest, LockConflictsWithAForkedChild) {
  TempDir dir;
  std::string p = (dir.path / "t.dbf").string();
  auto r = posix_fs().open(p, OpenFlags::CreateTruncate);
  ASSERT_TRUE(r.is_ok());
  auto f = std::move(r).value();
  ASSERT_TRUE(f->lock(LockKind::Exclusive).is_ok());
  ASSERT_TRUE(f->lock_range(0, 1).is_ok());

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Child: fresh opens must be refused both locks. Exit code tells the parent.
    auto c = posix_fs().open(p, OpenFlags::ReadWrite);
    if (!c.is_ok()) ::_exit(2);
    int code = 0;
    if (c.value()->lock(LockKind::Shared).code() != StatusCode::Locked) code |= 4;
    if (c.value()->lock_range(0, 1).code() != StatusCode::Locked) code |= 8;
    if (!c.value()->lock_range(1, 1).is_ok()) code |= 16;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// New files are never everyone's; a replacement made beside a file takes that file's mode.
TEST(PosixFileTest, CreatedFilesAreTheGroupsAtMostAndReplacementsKeepTheMode) {
  TempDir dir;
  const mode_t before = ::umask(0);
  const std::string p = (dir.path / "t.dbf").string();
  ASSERT_TRUE(posix_fs().open(p, OpenFlags::CreateTruncate).is_ok());
  ::umask(before);
  auto mode = [](const std::string& f) {
    struct stat st;
    EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(p), 0660u);
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  ASSERT_TRUE(posix_fs().open(p + ".new", OpenFlags::CreateTruncate).is_ok());
  EXPECT_EQ(mode(p + ".new"), 0600u);
}

TEST(PosixFileTest, MtimeIsReported) {
  TempDir dir;
  auto r = posix_fs().open((dir.path / "t").string(), OpenFlags::CreateTruncate);
  ASSERT_TRUE(r.is_ok());
  EXPECT_GT(r.value()->mtime_ns(), int64_t{1'000'000'000} * 1'600'000'000);
}

TEST(MemoryFsTest, FailWritesAfterCountsAcrossFilesAndKeepsFailing) {
  MemoryFs mem;
  auto a = std::move(mem.open("a", OpenFlags::CreateTruncate)).value();
  auto b = std::move(mem.open("b", OpenFlags::CreateTruncate)).value();
  int before = mem.writes_done();
  mem.fail_writes_after(3);
  EXPECT_TRUE(a->write_at(0, "1", 1).is_ok());
  EXPECT_TRUE(b->write_at(0, "2", 1).is_ok());
  Status s = a->write_at(1, "3", 1);
  EXPECT_EQ(s.code(), StatusCode::Io);
  EXPECT_NE(s.message().find("a"), std::string::npos);
  EXPECT_EQ(b->truncate(0).code(), StatusCode::Io);  // every later change fails too
  EXPECT_EQ(mem.writes_done() - before, 4);
  EXPECT_EQ(mem.bytes("a"), std::vector<uint8_t>{'1'});  // the failed write changed nothing
  EXPECT_EQ(mem.bytes("b"), std::vector<uint8_t>{'2'});

  mem.fail_writes_after(0);
  EXPECT_TRUE(a->write_at(1, "3", 1).is_ok());
  EXPECT_EQ(mem.bytes("a").size(), 2u);
}

TEST(MemoryFsTest, TornWriteStoresHalfAndFails) {
  MemoryFs mem;
  auto a = std::move(mem.open("a", OpenFlags::CreateTruncate)).value();
  ASSERT_TRUE(a->write_at(0, "........", 8).is_ok());
  mem.tear_failed_writes(true);
  mem.fail_writes_after(1);
  EXPECT_EQ(a->write_at(0, "ABCDEFGH", 8).code(), StatusCode::Io);
  EXPECT_EQ(std::string(mem.bytes("a").begin(), mem.bytes("a").end()), "ABCD....");
}

TEST(MemoryFsTest, BytesGivesDirectAccessAndOpenFilesSurviveRemove) {
  MemoryFs mem;
  mem.bytes("x") = {1, 2, 3};
  auto f = std::move(mem.open("x", OpenFlags::ReadWrite)).value();
  ASSERT_TRUE(mem.remove("x").is_ok());
  uint8_t buf[3];
  size_t got = 0;
  ASSERT_TRUE(f->read_at(0, buf, 3, &got).is_ok());
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(buf[2], 3);
  EXPECT_FALSE(mem.exists("x"));
}

}  // namespace
}  // namespace qv::dbf
