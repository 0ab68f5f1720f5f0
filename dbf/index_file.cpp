// The index file: one paged file, a B+tree per tag.
//
// Page 0 is the header: magic, version, page size, page count, free list,
// clean flag, stamp and the tag directory (name, expression, key length, root
// page, height, entry count), then, in a clean header, the pages changed since
// the clean header before it with their checksums; a checksum over the page
// ends it. Every other page is a node or a free page:
//   0 type (1 leaf, 2 inner, 3 free)  1 level (0 = leaf)  2 count u16  4 tag u16
//   8 prev u32 (leaves)  12 next u32 (leaves; free list link)  16 checksum u64
//   24 entries
// A leaf entry is the key (blank-padded to the key length) followed by the
// record number big-endian, so one memcmp orders entries by (key, recno). An
// inner entry is such an entry, the separator, followed by a child page: child
// i holds the entries >= separator i and < separator i+1 (separator 0 unused).
// Leaves are chained both ways for cursor steps.
//
// The header is written when the file is marked dirty and when it is called
// clean, not at every change: in between, the roots, heights, entry counts,
// page count and free list live in memory, and the header on disk says only
// that the file is being changed. A dirty file is rebuilt, never trusted, so
// its header needs to be right only once it says clean, and that header goes
// out after the pages it vouches for. A change thus costs the writes of the
// pages it touches and nothing more.
//
// The checksum is seeded with the page number, so a page written in the wrong
// place fails too. Every structural link is checked as it is followed: page in
// range, type, level one below its parent, owning tag, entries strictly rising
// within a page and across the leaf chain. That bounds every walk: a descent
// takes exactly `height` steps and a scan only ever moves to greater entries.
#include "index_core.h"


namespace qv::dbf {
using namespace index_detail;

namespace {

Status check_tags(const std::string& name, const std::vector<IndexTagInfo>& tags) {
  size_t room = kHeaderFixed;
  for (size_t i = 0; i < tags.size(); ++i) {
    const auto& t = tags[i];
    if (t.name.empty() || t.name.size() > 255)
      return Status::invalid(name + ": tag name must have 1 to 255 characters");
    if (t.key_length < 1 || t.key_length > kMaxKey)
      return Status::invalid(name + ": tag " + t.name + ": key length must be 1 to 240");
    if (t.expression.size() > 1000)
      return Status::invalid(name + ": tag " + t.name + ": expression too long");
    for (size_t j = 0; j < i; ++j)
      if (ieq(tags[j].name, t.name)) return Status::invalid(name + ": tag " + t.name + " given twice");
    room += 1 + t.name.size() + 2 + t.expression.size() + 15;
  }
  if (room > kHeaderSumOff) return Status::invalid(name + ": too many tags for one index file");
  return Status::ok();
}

}  // namespace

IndexFile::IndexFile() : impl_(std::make_unique<Impl>()) {}
IndexFile::~IndexFile() = default;

Result<std::unique_ptr<IndexFile>> IndexFile::create(std::unique_ptr<File> file,
                                                     const std::vector<IndexTagInfo>& tags, bool map_pages) {
  if (!file) return Status::invalid("index file: no file given");
  auto core = std::make_shared<IndexCore>();
  core->name = file->name();
  QV_TRY(check_tags(core->name, tags));
  core->file = std::move(file);
  core->infos = tags;
  for (const auto& info : tags) {
    Tag t;
    t.info = info;
    t.set_sizes();
    core->tags.push_back(t);
  }
  core->clean = core->disk_clean = true;
  core->map_pages = map_pages;
  QV_TRY(core->file->truncate(0));
  QV_TRY(core->write_header());
  std::unique_ptr<IndexFile> ix(new IndexFile());
  ix->impl_->core = std::move(core);
  return ix;
}

Result<std::unique_ptr<IndexFile>> IndexFile::open(std::unique_ptr<File> file, bool map_pages) {
  if (!file) return Status::invalid("index file: no file given");
  auto core = std::make_shared<IndexCore>();
  core->name = file->name();
  core->file = std::move(file);
  auto bad = [&](const std::string& what) { return Status::corrupt(core->name + ": damaged index file: " + what); };

  std::vector<uint8_t> h(kPageSize);
  size_t got = 0;
  QV_TRY(core->file->read_at(0, h.data(), h.size(), &got));
  if (got == 0) return bad("the file is empty");
  if (got < 8 || std::memcmp(h.data(), kMagic, 8) != 0) return bad("not an index file of this program");
  if (got < kPageSize) return bad("the header is cut short");
  if (get32(&h[8]) != kVersion) return bad("unknown format version " + std::to_string(get32(&h[8])));
  if (get32(&h[12]) != kPageSize) return bad("unknown page size");
  if (get64(&h[kHeaderSumOff]) != page_sum(h.data(), kHeaderSumOff, 0)) return bad("header checksum mismatch");

  core->page_count = get32(&h[16]);
  core->free_head = get32(&h[20]);
  core->free_count = get32(&h[24]);
  core->clean = core->disk_clean = h[28] == 1;
  core->stamp = {get64(&h[32]), get64(&h[40]), get64(&h[48])};
  auto size = core->file->size();
  if (!size) return size.status();
  if (core->page_count == 0) return bad("page count is zero");
  if (size.value() < uint64_t(core->page_count) * kPageSize)
    return bad("the file is cut short (" + std::to_string(size.value()) + " bytes for " +
               std::to_string(core->page_count) + " pages)");
  if (core->free_head >= core->page_count) return bad("free list head out of range");
  core->file_end = size.value();
  core->map_pages = map_pages;

  size_t ntags = get16(&h[56]);
  size_t o = kHeaderFixed;
  auto need = [&](size_t n) { return o + n <= kHeaderSumOff; };
  for (size_t i = 0; i < ntags; ++i) {
    Tag t;
    if (!need(1)) return bad("tag directory runs past the header");
    size_t nl = h[o++];
    if (!need(nl + 2)) return bad("tag directory runs past the header");
    t.info.name.assign(reinterpret_cast<const char*>(&h[o]), nl);
    o += nl;
    size_t el = get16(&h[o]);
    o += 2;
    if (!need(el + 15)) return bad("tag directory runs past the header");
    t.info.expression.assign(reinterpret_cast<const char*>(&h[o]), el);
    o += el;
    t.info.key_length = get16(&h[o]);
    t.root = get32(&h[o + 2]);
    t.height = h[o + 6];
    t.count = get64(&h[o + 7]);
    o += 15;
    std::string which = "tag " + std::to_string(i + 1) + ": ";
    if (nl == 0) return bad(which + "empty name");
    if (t.info.key_length < 1 || t.info.key_length > kMaxKey) return bad(which + "bad key length");
    if (t.root >= core->page_count) return bad(which + "root page out of range");
    if ((t.root == 0) != (t.height == 0) || t.height > kMaxHeight || (t.root == 0 && t.count != 0))
      return bad(which + "root, height and count disagree");
    for (const Tag& other : core->tags)
      if (ieq(other.info.name, t.info.name)) return bad(which + "name given twice");
    t.set_sizes();
    core->infos.push_back(t.info);
    core->tags.push_back(t);
  }
  // A clean file counts as clean only when the pages changed just before it
  // was called clean hold what was written (a power cut can lose some).
  size_t nlisted = core->clean ? get16(&h[58]) : 0;
  if (o + nlisted * kListEntry > kHeaderSumOff) return bad("list of changed pages runs past the header");
  for (size_t i = 0; i < nlisted; ++i, o += kListEntry) {
    uint32_t p = get32(&h[o]);
    uint64_t sum = get64(&h[o + 4]);
    if (p == 0 || p >= core->page_count) return bad("list of changed pages names page " + std::to_string(p));
    core->listed.emplace_back(p, sum);
    Page pg;
    size_t n = 0;
    QV_TRY(core->file->read_at(uint64_t(p) * kPageSize, pg.data(), kPageSize, &n));
    if (n != kPageSize || get64(pg.data() + kNodeSumOff) != sum || page_sum(pg.data(), kNodeSumOff, p) != sum)
      core->clean = false;
  }
  core->trusted = core->clean;
  std::unique_ptr<IndexFile> ix(new IndexFile());
  ix->impl_->core = std::move(core);
  return ix;
}

const std::vector<IndexTagInfo>& IndexFile::tags() const { return impl_->core->infos; }

int IndexFile::find_tag(std::string_view name) const {
  const auto& infos = impl_->core->infos;
  for (size_t i = 0; i < infos.size(); ++i)
    if (ieq(infos[i].name, name)) return int(i);
  return -1;
}

IndexStamp IndexFile::stamp() const { return impl_->core->stamp; }
bool IndexFile::clean() const { return impl_->core->clean; }
Status IndexFile::health() const {
  const auto& c = *impl_->core;
  return c.broken.is_ok() ? c.health : c.broken;
}

void IndexFile::set_cache_pages(size_t pages) {
  auto& c = *impl_->core;
  c.cache_cap = std::max<size_t>(pages, 16);
  c.cache_grows = false;
  c.dirty_cap = c.cache_cap / 2;
  c.cache_shrink();
}

Status IndexFile::mark_dirty(bool durable) {
  auto& c = *impl_->core;
  if (!c.broken.is_ok()) return c.broken;
  if (!c.clean && !c.disk_clean) return Status::ok();
  c.clean = c.disk_clean = false;
  QV_TRY(c.write_header());
  if (!durable) return Status::ok();
  Status s = c.file->sync();
  return s.is_ok() ? s : c.fail(s);
}

Status IndexFile::flush_clean(const IndexStamp& stamp, bool durable) {
  auto& c = *impl_->core;
  if (!c.broken.is_ok()) return c.broken;
  QV_TRY(c.write_dirty());
  // A clean header must not reach the disk before the pages it vouches for.
  // It lists the pages changed since the last clean one, and open checks
  // them; when there are too many to list, they are synced first instead.
  if (!c.clean && (c.written_overflow || c.written.size() > c.list_room())) {
    Status s = c.file->sync();
    if (!s.is_ok()) return c.fail(s);
    c.written.clear();
    c.written_overflow = false;
  }
  c.stamp = stamp;
  if (!c.clean) {
    // Pages past the end no longer belong to the file (a rebuild started
    // it again from the front): nothing needs them.
    std::erase_if(c.written, [&](const auto& e) { return e.first >= c.page_count; });
    c.listed.assign(c.written.begin(), c.written.end());
    std::sort(c.listed.begin(), c.listed.end());
  }
  c.clean = c.disk_clean = true;
  QV_TRY(c.write_header());
  if (durable) {
    Status s = c.file->sync();
    if (!s.is_ok()) return c.fail(s);
    c.written.clear();
    c.written_overflow = false;
  }
  // Without a sync nothing says the listed pages reached the disk, so the
  // next clean header lists them again with the pages changed after them.
  return Status::ok();
}

Status IndexFile::flush(bool durable) {
  auto& c = *impl_->core;
  if (!c.broken.is_ok()) return c.broken;
  QV_TRY(c.write_dirty());
  if (!durable) return Status::ok();
  Status s = c.file->sync();
  return s.is_ok() ? s : c.fail(s);
}

uint64_t IndexFile::page_count() const { return impl_->core->page_count; }
uint64_t IndexFile::free_pages() const { return impl_->core->free_count; }
uint64_t IndexFile::mapped_bytes() const { return impl_->core->map_pages ? impl_->core->view_len : 0; }

uint64_t IndexFile::entry_count(int tag) const {
  const auto& c = *impl_->core;
  return tag >= 0 && size_t(tag) < c.tags.size() ? c.tags[tag].count : 0;
}

Status IndexFile::clear() {
  auto& c = *impl_->core;
  QV_TRY(c.begin_change());
  for (Tag& t : c.tags) {
    t.root = 0;
    t.height = 0;
    t.count = 0;
  }
  c.page_count = 1;
  c.free_head = 0;
  c.free_count = 0;
  c.slots.clear();  // dirty pages too: nothing links them any more
  c.ring.clear();
  c.hand = 0;
  c.dirty_pages.clear();
  c.dirty_count = 0;
  c.finger = 0;
  c.finger_gone.clear();  // its page is gone with the rest
  c.swept.clear();
  c.trusted = true;  // no old page will be handed out again
  return Status::ok();
}

}  // namespace qv::dbf
