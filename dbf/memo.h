// The memo file beside a table: .fpt (FoxPro, Visual FoxPro) or .dbt (dBase III
// and IV). Blocks are only ever appended; pack writes a compact copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "file.h"
#include "status.h"

namespace qv::dbf {

enum class MemoKind { Fpt, Dbt3, Dbt4 };  // Dbt4: blocks carry a length header

class Memo {
 public:
  // An empty memo file of the kind (block size: .fpt only; .dbt uses 512).
  static Result<std::unique_ptr<Memo>> create(std::unique_ptr<File> file, MemoKind kind,
                                              uint32_t block_size = 64);
  MemoKind kind() const { return kind_; }
  uint32_t block_size() const { return block_size_; }
  // Reads the header; Corrupt naming the file when it is no memo file.
  static Result<std::unique_ptr<Memo>> open(std::unique_ptr<File> file, MemoKind kind);

  // The memo that starts at block; Corrupt (naming the file) when the block or
  // its length runs past the end of the file.
  Result<std::string> read(uint32_t block);
  // Appends a memo and returns its first block; the header's next-free block is
  // updated after the data, so a failure leaves only unused blocks behind.
  Result<uint32_t> write(const std::string& data, bool binary);
  Status sync() { return file_->sync(); }
  const std::string& name() const { return file_->name(); }

 private:
  Memo() = default;
  std::unique_ptr<File> file_;
  MemoKind kind_ = MemoKind::Fpt;
  uint32_t block_size_ = 64;
  uint64_t size_ = 0;
  uint32_t next_free_ = 0;
};

}  // namespace qv::dbf
