/*
 * Keeps each memo in a run of whole blocks and finds it again by the number of its first block,
 * which times the block size gives the byte offset. create and open settle the block size and the
 * next free block; read and write then work from these and from size_, the file length held in
 * memory. write puts the padded data at the next free block, moves size_ and next_free_ on, and
 * only then stores the new number in the first four header bytes. The numbers are big-endian in
 * the Fpt kind and little-endian in the two Dbt kinds.
 */
#include "memo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv::dbf {
namespace {

// Each high byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would
// overflow a signed int.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
void put_be32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); }
void put_le32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }

// read_at reports a short read through its count, not its Status, so the count is compared here.
Status read_exact(File& f, uint64_t off, void* buf, size_t n) {
  size_t got = 0;
  QV_TRY(f.read_at(off, buf, n, &got));
  if (got != n) return Status::corrupt(f.name() + ": memo file ends inside block data");
  return Status::ok();
}

}  // namespace

Result<std::unique_ptr<Memo>> Memo::create(std::unique_ptr<File> file, MemoKind kind,
                                           uint32_t block_size) {
  std::unique_ptr<Memo> m(new Memo);
  m->file_ = std::move(file);
  m->kind_ = kind;
  std::vector<uint8_t> h(512, 0);
  if (kind == MemoKind::Fpt) {
    if (block_size < 32) block_size = 64;
    m->block_size_ = block_size;
    // First block wholly behind the 512-byte header, rounded up: 8 for blocks of 64, 1 for blocks
    // of 1000.
    m->next_free_ = (512 + block_size - 1) / block_size;
    put_be32(h.data(), m->next_free_);
    h[6] = uint8_t(block_size >> 8);
    h[7] = uint8_t(block_size);
  } else {
    m->block_size_ = 512;
    // Block 0 is the header itself, so memos start at block 1.
    m->next_free_ = 1;
    put_le32(h.data(), 1);
    if (kind == MemoKind::Dbt3) h[16] = 0x03;
    else h[21] = 0x02;  // block size 512, little-endian at 20
  }
  QV_TRY(m->file_->write_at(0, h.data(), h.size()));
  m->size_ = 512;
  return m;
}

Result<std::unique_ptr<Memo>> Memo::open(std::unique_ptr<File> file, MemoKind kind) {
  std::unique_ptr<Memo> m(new Memo);
  m->file_ = std::move(file);
  m->kind_ = kind;
  auto size = m->file_->size();
  if (!size) return size.status();
  m->size_ = *size;
  uint8_t h[512] = {};
  size_t got = 0;
  QV_TRY(m->file_->read_at(0, h, sizeof h, &got));
  const std::string& name = m->file_->name();
  if (got < 8) return Status::corrupt(name + ": memo file too short for its header");
  if (kind == MemoKind::Fpt) {
    m->next_free_ = be32(h);
    m->block_size_ = uint32_t(h[6]) << 8 | h[7];
    // Some writers leave the size 0 and mean one-byte blocks are not in use;
    // FoxPro itself never writes 0, so take its default.
    if (m->block_size_ == 0) m->block_size_ = 64;
  } else {
    m->next_free_ = le32(h);
    // The size is taken only when the header reaches byte 21; without one, or with one below 32,
    // blocks are 512 bytes.
    uint32_t bs = kind == MemoKind::Dbt4 && got >= 22 ? uint32_t(h[21]) << 8 | h[20] : 0;
    m->block_size_ = bs >= 32 ? bs : 512;
  }
  // New memos go at the end of the file: never over blocks that hold data,
  // and never far past the end on the word of a damaged header.
  uint64_t end_block = (m->size_ + m->block_size_ - 1) / m->block_size_;
  // Keeps new memos off the header when the file is shorter than 512 bytes. Otherwise the end
  // decides: 1000 bytes in blocks of 64 give block 16, offset 1024.
  uint64_t first = kind == MemoKind::Fpt ? (512 + m->block_size_ - 1) / m->block_size_ : 1;
  uint64_t nf = std::max(end_block, first);
  if (nf > 0xFFFFFFFFull) return Status::corrupt(name + ": memo file too large");
  m->next_free_ = uint32_t(nf);
  return m;
}

Result<std::string> Memo::read(uint32_t block) {
  const std::string& name = file_->name();
  const uint64_t off = uint64_t(block) * block_size_;
  if (block == 0 || off >= size_)
    return Status::corrupt(name + ": memo block " + std::to_string(block) +
                           " lies past the end of the memo file");
  uint8_t h[8] = {};
  size_t got = 0;
  QV_TRY(file_->read_at(off, h, 8, &got));
  std::string out;
  // For both Dbt kinds the block's own first four bytes decide, not kind_, so a block with a
  // length header is also read right in a file opened as Dbt3.
  if (kind_ == MemoKind::Fpt || (h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00)) {
    if (got < 8) return Status::corrupt(name + ": memo block " + std::to_string(block) + " is cut short");
    uint64_t len = kind_ == MemoKind::Fpt ? be32(h + 4) : le32(h + 4);
    if (kind_ != MemoKind::Fpt) len = len >= 8 ? len - 8 : 0;  // dBase IV counts its 8-byte header
    // Checked before the resize, so a damaged length cannot ask for gigabytes of memory.
    if (off + 8 + len > size_)
      return Status::corrupt(name + ": memo at block " + std::to_string(block) +
                             " runs past the end of the memo file");
    out.resize(size_t(len));
    if (len) QV_TRY(read_exact(*file_, off + 8, out.data(), size_t(len)));
    return out;
  }
  // dBase III: text up to the first 0x1A, in 512-byte blocks.
  uint64_t pos = off;
  // The scan starts again at off, because the eight bytes looked at above are text here.
  std::vector<char> buf(block_size_);
  while (pos < size_) {
    size_t n = size_t(std::min<uint64_t>(buf.size(), size_ - pos));
    QV_TRY(file_->read_at(pos, buf.data(), n, &got));
    if (got == 0) break;
    auto* end = static_cast<char*>(std::memchr(buf.data(), 0x1A, got));
    if (end) {
      out.append(buf.data(), size_t(end - buf.data()));
      return out;
    }
    out.append(buf.data(), got);
    pos += got;
  }
  // Without an end mark, the text up to the end of the file is the memo.
  return out;
}

Result<uint32_t> Memo::write(const std::string& data, bool binary) {
  const uint32_t block = next_free_;
  const uint64_t off = uint64_t(block) * block_size_;
  std::vector<uint8_t> buf;
  if (kind_ == MemoKind::Fpt) {
    buf.resize(8 + data.size());
    put_be32(buf.data(), binary ? 0 : 1);
    put_be32(buf.data() + 4, uint32_t(data.size()));
    std::memcpy(buf.data() + 8, data.data(), data.size());
  } else if (kind_ == MemoKind::Dbt4) {
    buf.resize(8 + data.size());
    buf[0] = 0xFF; buf[1] = 0xFF; buf[2] = 0x08; buf[3] = 0x00;
    put_le32(buf.data() + 4, uint32_t(data.size() + 8));
    std::memcpy(buf.data() + 8, data.data(), data.size());
  } else {
    buf.assign(data.begin(), data.end());
    buf.push_back(0x1A);
    buf.push_back(0x1A);
  }
  // Pad to whole blocks so the next memo starts on a boundary inside the file.
  size_t padded = (buf.size() + block_size_ - 1) / block_size_ * block_size_;
  // With blocks of 64, 100 bytes behind an 8-byte header make 108, padded to 128: two blocks.
  buf.resize(padded, 0);
  uint64_t blocks = padded / block_size_;
  if (uint64_t(block) + blocks > 0xFFFFFFFFull) return Status::invalid(file_->name() + ": memo file full");
  QV_TRY(file_->write_at(off, buf.data(), buf.size()));
  size_ = std::max<uint64_t>(size_, off + buf.size());
  // Moved on only after the data is written, so a failed write leaves the same block to be used
  // next.
  next_free_ = uint32_t(block + blocks);
  uint8_t h[4];
  if (kind_ == MemoKind::Fpt) put_be32(h, next_free_);
  else put_le32(h, next_free_);
  QV_TRY(file_->write_at(0, h, 4));
  return block;
}

}  // namespace qv::dbf
