// Outcome of an engine operation: ok, or a kind and a message for the user.
// Expected failures (a damaged file, a held lock, a missing row) are values of
// this type; the engine throws only on programming errors and out-of-memory.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qv {

enum class StatusCode {
  Ok = 0,
  NotFound,   // a file, field, tag or row that is not there
  Corrupt,    // a file that cannot be parsed; the message names file and problem
  Io,         // the operating system refused a read, write or sync
  Locked,     // another open (this process or another) holds the file
  Invalid,    // a value or argument the operation cannot take
  Stale,      // an index file that does not match its table (rebuild it)
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

  static Status ok() { return {}; }
  static Status not_found(std::string m) { return {StatusCode::NotFound, std::move(m)}; }
  static Status corrupt(std::string m) { return {StatusCode::Corrupt, std::move(m)}; }
  static Status io(std::string m) { return {StatusCode::Io, std::move(m)}; }
  static Status locked(std::string m) { return {StatusCode::Locked, std::move(m)}; }
  static Status invalid(std::string m) { return {StatusCode::Invalid, std::move(m)}; }
  static Status stale(std::string m) { return {StatusCode::Stale, std::move(m)}; }

  bool is_ok() const { return code_ == StatusCode::Ok; }
  explicit operator bool() const { return is_ok(); }
  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  StatusCode code_ = StatusCode::Ok;
  std::string message_;
};

// A value or the Status that explains why there is none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Status s) : v_(std::move(s)) {}

  bool is_ok() const { return v_.index() == 0; }
  explicit operator bool() const { return is_ok(); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& value() const& { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  T& operator*() { return std::get<0>(v_); }
  Status status() const { return is_ok() ? Status::ok() : std::get<1>(v_); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace qv

// Returns early from the enclosing function with a failed Status.
#define QV_TRY(expr)                     \
  do {                                   \
    ::qv::Status qv_try_s_ = (expr);     \
    if (!qv_try_s_.is_ok()) return qv_try_s_; \
  } while (0)
