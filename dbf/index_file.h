// The companion index file of a table: several named tags in one file, each a
// B+tree of fixed-length keys mapping to record numbers. It knows nothing of
// records or fields; the table layer builds the key bytes from its expressions.
//
// Entries are ordered by (key bytes, record number), so duplicates of one key
// come out in stored order. Keys shorter than the tag's key length are padded
// with blanks (0x20), which is what makes "trailing blanks ignored" exact.
// The first change after a clean header marks the file dirty on disk at
// once; the pages a change touches then wait in a bounded memory cache and
// are written, each once however often it changed, by flush, flush_clean,
// or when half the cache waits (the leaves a sweep of erases in key order
// has left behind go out sooner, 64 at a time), in page order and in runs of
// up to 64 pages. The header (roots, entry counts, free list, stamp) is
// written only by mark_dirty and flush_clean, so a file opened not
// clean holds the counts of its last header and is to be rebuilt: a crash
// with pages still waiting loses nothing the table cannot rebuild. Pages
// read are kept in the same cache (the table is open exclusively, so nobody
// else changes them), or read in place from a view of the file (see create).
// flush(true) makes the changes durable.
//
// Damage: every page carries a checksum and its place in the tree, so a damaged
// file gives Corrupt at open (header, size) or at the first read of the damaged
// page. A look-up or cursor step that meets damage yields an invalid cursor and
// records the Status, which health() returns. After a failed write the file's
// state on disk is unknown: every later change is refused with that error
// (health() reports it too) and the table layer builds the file anew.
//
// One IndexFile at a time may change a file (the table is open exclusively):
// the page cache is never checked against the disk.
//
// A file that opens not clean, or that showed damage, is best created anew and
// every tag rebuilt; rebuilding its tags in place also works, but then leaves
// the old pages unused, since after a crash they may be linked twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "status.h"

namespace qv::dbf {

struct IndexTagInfo {
  std::string name;        // as given (the table layer compares case-insensitively)
  std::string expression;  // kept for the table layer and the CLI, not interpreted here
  uint16_t key_length = 0; // 1..240 bytes
};

// What the table looked like when the index file was last brought up to date.
// The table layer fills it; the index file only stores and returns it.
struct IndexStamp {
  uint64_t record_count = 0;
  uint64_t table_size = 0;
  uint64_t generation = 0;
};

class IndexFile {
 public:
  // Creates (truncating) an index file with empty tags.
  //
  // With `map_pages` the pages are read in place from a memory view of the
  // file (File::view) where it has one: a page costs no system call and no
  // copy, and is checked once, on its first touch. Only for a file nobody
  // else changes or cuts while it is open (the table's exclusive opens):
  // another program cutting it ends the process (SIGBUS). The view reaches a
  // quarter of the file (1 MB at least) past its end; a page past it maps the
  // file again, larger, and cursors keep the old view while they hold pages
  // of it.
  static Result<std::unique_ptr<IndexFile>> create(std::unique_ptr<File> file,
                                                   const std::vector<IndexTagInfo>& tags, bool map_pages = false);
  // Opens an existing index file; Corrupt (naming the file and the problem) when
  // its header does not parse. Reads the header and the few pages the clean
  // header names, nothing in proportion to the entries; never writes.
  static Result<std::unique_ptr<IndexFile>> open(std::unique_ptr<File> file, bool map_pages = false);
  ~IndexFile();

  const std::vector<IndexTagInfo>& tags() const;
  // Tag position by name, case-insensitive; -1 when absent.
  int find_tag(std::string_view name) const;

  // The stamp stored at the last flush_clean(), and whether the file was closed
  // cleanly since its last change (false after a crash mid-update, or when a
  // page changed just before the clean flush did not reach the disk).
  IndexStamp stamp() const;
  bool clean() const;
  // Records on disk, before the first change after open, that the file is being
  // changed; flush_clean() clears it together with a new stamp. A change to a
  // clean file calls it first by itself. Without `durable` the mark is not
  // synced: a power cut before the next durable flush_clean can then leave the
  // old clean header beside some changed pages, which only the stamp (the
  // table's count and size) tells apart; with it, one sync closes that gap.
  Status mark_dirty(bool durable = false);
  // Writes the waiting pages and a clean header with the stamp. The header
  // lists every page written since the file was last synced (too many to
  // list: they are synced first), so open can tell whether all of them
  // reached the disk; with `durable` the file is synced after it.
  Status flush_clean(const IndexStamp& stamp, bool durable);

  // Adds an entry. Invalid for a key longer than the tag's key length or an
  // entry already present. A clean file is marked dirty first.
  Status insert(int tag, std::string_view key, uint32_t recno);
  // Removes the exact (key, recno) entry; NotFound when absent.
  Status erase(int tag, std::string_view key, uint32_t recno);
  // Empties a tag and loads all entries at once (sorted here); far faster than
  // inserting one by one. Used by reindex and pack. Invalid, with the tag left
  // as it was, when a key is too long or an entry appears twice.
  Status rebuild(int tag, std::vector<std::pair<std::string, uint32_t>> entries);
  // Empties every tag and forgets every page, before all tags are rebuilt:
  // the new trees take pages from the start of the file and no old page is
  // read or reused. The file keeps its length until the new pages cover it.
  Status clear();
  // The same from flat arrays: recnos.size() keys of exactly the tag's key
  // length each, one after the other in `keys`, with their record numbers.
  Status rebuild(int tag, std::string_view keys, const std::vector<uint32_t>& recnos);
  uint64_t entry_count(int tag) const;
  // Pages of the file and how many of them wait on the free list for reuse.
  uint64_t page_count() const;
  uint64_t free_pages() const;
  // How many bytes of the file the view that pages are read from spans; 0
  // while pages are read with system calls.
  uint64_t mapped_bytes() const;

  // A position in one tag. Invalid (valid() false) past either end, and when
  // a step meets a damaged page (health() then says what). A cursor stays
  // usable across changes to the tag: its next step goes on from the entry it
  // is on, in the tag as it is now. Once its IndexFile is gone, a step just
  // makes it invalid.
  class Cursor {
   public:
    bool valid() const;
    uint32_t recno() const;
    std::string_view key() const;  // key_length bytes, valid until the cursor moves
    void next();
    void prev();
    Cursor();
    ~Cursor();
    Cursor(const Cursor&);
    Cursor& operator=(const Cursor&);
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;

   private:
    friend class IndexFile;
    struct Impl;
    std::unique_ptr<Impl> impl_;
  };
  // First entry whose key is >= key (padded); invalid when none. A key longer
  // than the tag's key length is placed as if stored keys went on with blanks:
  // its extra bytes count only when they are not all blanks, so an exact-match
  // caller must still compare the key it finds (a longer key never equals one).
  Cursor lower_bound(int tag, std::string_view key) const;
  // First entry at or after (key, recno): where a row with that key and record
  // number stands or would stand, without walking the duplicates before it.
  Cursor lower_bound(int tag, std::string_view key, uint32_t recno) const;
  // The same, reusing cur's storage: a loop of look-ups allocates nothing.
  void lower_bound_into(Cursor& cur, int tag, std::string_view key, uint32_t recno = 0) const;
  Cursor first(int tag) const;
  Cursor last(int tag) const;
  // The exact (key, recno) entry, for moving in tag order from a known row.
  Cursor find(int tag, std::string_view key, uint32_t recno) const;

  // Writes the changed pages still waiting; with `durable`, syncs the file.
  Status flush(bool durable);

  // Ok, or the first damage or write failure met since open (see above).
  Status health() const;
  // Reads every page: Ok when each tag's tree, leaf chain and entry count and
  // the free list agree; Corrupt naming the first problem otherwise. Pages
  // left unused by an in-place rebuild after a crash are not a problem; the
  // counts and free list of a file opened not clean are those of its last
  // header, so only once its tags are rebuilt does it pass.
  Status check() const;
  // How many pages the read cache keeps at most, and half of it how many
  // changed pages may wait. By default it keeps the whole file (at most
  // 512 MiB of it) and lets 4096 changed pages wait.
  void set_cache_pages(size_t pages);

 private:
  IndexFile();
  Status rebuild_entries(int tag, std::vector<uint8_t> entries);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::dbf
