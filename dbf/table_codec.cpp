// Values in the record bytes: decoding and encoding each field type, whole
// records for appends, and the index keys of a row.
#include "table_impl.h"

namespace qv::dbf {

// Reads one bit of the null-flags field inside record r. Bits count from the lowest bit of the
// first byte, so bit 10 is byte 1, mask 0x04. A negative bit, a table with no null-flags field, or
// a bit beyond that field's length all read as "not set", so callers may pass null_bit or var_bit
// unchecked.
bool Table::Impl::null_bit_set(const uint8_t* r, int bit) const {
  if (bit < 0 || nullflags < 0) return false;
  const Field& nf = all[size_t(nullflags)];
  if (uint32_t(bit / 8) >= nf.def.length) return false;
  return (r[nf.offset + uint32_t(bit / 8)] >> (bit % 8)) & 1;
}

// Counterpart of null_bit_set with the same bit numbering. It changes one bit and keeps the other
// seven, since a single byte serves several fields. A negative bit or a table without null flags
// makes it a no-op, which lets encode call it for every field.
void Table::Impl::set_null_bit(uint8_t* r, int bit, bool on) const {
  if (bit < 0 || nullflags < 0) return;
  const Field& nf = all[size_t(nullflags)];
  uint8_t& b = r[nf.offset + uint32_t(bit / 8)];
  if (on) b = uint8_t(b | (1 << (bit % 8)));
  else b = uint8_t(b & ~(1 << (bit % 8)));
}

// ---- values -------------------------------------------------------------

std::string Table::Impl::where(const Field& f) const {
  // Builds the location prefix for error messages. It names the cursor's row, and gives row 0 when
  // the cursor stands at the end of the table.
  return path + ": field " + f.def.name + " of row " + std::to_string(at_eof ? 0 : recno);
}

// Follows the memo pointer stored at p and returns the block's bytes. A pointer field of 4 bytes
// holds a little-endian number; any other width holds the block number as decimal text with
// optional padding. Blank digits and block 0 both mean "no memo" and give an empty string, even
// when no memo file is open.
Result<std::string> Table::Impl::memo_read(const Field& f, const uint8_t* p) const {
  uint32_t block = 0;
  if (f.def.length == 4) {
    block = le32(p);
  } else {
    std::string_view t = trim(std::string_view(reinterpret_cast<const char*>(p), f.def.length));
    for (char c : t) {
      if (c < '0' || c > '9') return Status::corrupt(where(f) + ": memo pointer is damaged");
      block = block * 10 + uint32_t(c - '0');
      // Checked after each digit, not once at the end: block is at most 100000000 on entering a
      // round, so the next step reaches 1000000009 at most and cannot wrap a uint32_t however many
      // digits the field holds.
      if (block > 100000000u) return Status::corrupt(where(f) + ": memo pointer is damaged");
    }
  }
  if (block == 0) return std::string();
  if (!memo) return Status::corrupt(where(f) + ": the table has no memo file");
  auto r = memo->read(block);
  // The reader's own message is kept and the field and row are added, but the status code becomes
  // corrupt whatever the memo reader reported.
  if (!r) return Status::corrupt(r.status().message() + " (" + where(f) + ")");
  return std::move(r).value();
}

// Turns the stored bytes of field f in record r into a Value. The null bit is tested first,
// because the bytes of a null field are only filler. A type with no case here, or a known type
// with an unexpected length, leaves the switch by break and comes back as its raw bytes instead of
// an error.
Result<Value> Table::Impl::decode(const Field& f, const uint8_t* r) const {
  if (null_bit_set(r, f.null_bit)) return Value::null();
  const uint8_t* p = r + f.offset;
  const uint32_t len = f.def.length;
  std::string_view raw(reinterpret_cast<const char*>(p), len);
  const bool binary = (f.def.flags & kFieldBinary) != 0;
  // Shared by C, V and M fields: those flagged binary skip the code page and return bytes, the
  // others are converted and fail if the table's code page is not supported.
  auto text_value = [&](std::string_view bytes) -> Result<Value> {
    if (binary) return Value::of_bytes(std::string(bytes));
    std::string s;
    if (!decode_text(page, bytes, &s))
      return Status::invalid(where(f) + ": text in code page " + hex2(cp_byte) + ", which is not supported");
    return Value::of_text(std::move(s));
  };
  if (is_memo_field(f, vinfo.vfp)) {
    auto m = memo_read(f, p);
    if (!m) return m.status();
    if (f.def.type == 'M') return text_value(m.value());
    return Value::of_bytes(std::move(m).value());
  }
  switch (f.def.type) {
    case 'C':
      // Only trailing blanks are padding in a character field; leading ones belong to the value
      // and are kept.
      return text_value(trim_right(raw));
    case 'V': case 'Q': {
      uint32_t n = len;
      // With the var bit set the value is shorter than the field and the last byte holds its
      // length; with the bit clear all len bytes are data. The cap at len - 1 keeps a damaged
      // length byte from counting itself or reading past the field. A 10-byte field holding "abc"
      // has 3 in byte 9, so n is 3.
      if (null_bit_set(r, f.var_bit)) n = std::min<uint32_t>(p[len - 1], len - 1);
      std::string_view bytes = raw.substr(0, n);
      if (f.def.type == 'Q') return Value::of_bytes(std::string(bytes));
      return text_value(bytes);
    }
    case 'N': case 'F': {
      std::string_view t = trim(raw);
      // Only asterisks: how several writers store an empty or overflowed number. No value.
      if (!t.empty() && t.find_first_not_of('*') == std::string_view::npos) return Value::null();
      // Plain ASCII passes through as it stands, with no check that it is a number. A blank field
      // therefore becomes a Number with empty text, not a null.
      if (std::all_of(t.begin(), t.end(), [](char c) { return uint8_t(c) < 0x80; }))
        return Value::of_number(std::string(t));
      std::string s;
      decode_text(1252, t, &s);  // garbage from another writer: still valid UTF-8
      return Value::of_number(std::move(s));
    }
    case 'D': {
      std::string_view t = trim(raw);
      // Blanks and eight zeros both mean "no date". They give an empty date and not a null,
      // because null is decided by the null bit above.
      if (t.empty() || t == "00000000") return Value::of_date("");
      if (!valid_date(t)) return Status::invalid(where(f) + ": holds no valid date");
      return Value::of_date(std::string(t));
    }
    case 'T': {
      if (len != 8) break;
      if (trim(raw).empty()) return Value::of_datetime("");
      uint32_t jd = le32(p), ms = le32(p + 4);
      // Day number 0 is the stored form of an empty date and time; encode writes eight zero bytes
      // for it. The blank test before this covers fields filled with spaces.
      if (jd == 0) return Value::of_datetime("");
      // These limits keep the year to four digits and the time to one day, so the fixed-width text
      // built below stays 14 digits long.
      if (jd > 5373484 || ms > 86400000u) return Status::invalid(where(f) + ": holds no valid date and time");
      int y, m, d;
      civil_of(jd, &y, &m, &d);
      // Rounds milliseconds to the nearest second: 43199999 becomes 43200, which prints as 120000.
      // The cap stops the last half second of a day from rounding up to 86400, which would print
      // as hour 24.
      uint32_t secs = std::min<uint32_t>((ms + 500) / 1000, 86399);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d%02u%02u%02u", y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
      return Value::of_datetime(buf);
    }
    case 'L': {
      char c = raw.empty() ? ' ' : raw[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return Value::of_logical(true);
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return Value::of_logical(false);
      // Anything else, including a blank or a question mark, is neither true nor false and reads
      // as null.
      return Value::null();
    }
    case 'I': case '+':
      if (len != 4) break;
      // In this layout the integer is big-endian with its sign bit flipped, so flipping it again
      // restores the value: 80 00 00 05 is 5 and 7F FF FF FF is -1.
      if (vinfo.dbase7) return Value::of_integer(int32_t(be32(p) ^ 0x80000000u));
      return Value::of_integer(int32_t(le32(p)));
    case 'Y': {
      if (len != 8) break;
      Value v = Value::of_currency(int64_t(le64(p)));
      // The integer counts ten-thousandths, and the text form is filled in beside it: 123456 gets
      // the text "12.3456".
      v.text = scaled_text(v.integer, 4);
      return v;
    }
    case 'B': case 'O': {
      if (len != 8) break;
      uint64_t bits = 0;
      if (vinfo.dbase7) {
        for (int i = 0; i < 8; ++i) bits = bits << 8 | p[i];
        // Here a set top bit marks a number that is not negative, and only that bit was flipped; a
        // clear one marks a negative number with all its bits inverted. Stored BFF0000000000000
        // becomes 3FF0000000000000, which is 1.0, and 400FFFFFFFFFFFFF becomes BFF0000000000000,
        // which is -1.0.
        bits = (bits & 0x8000000000000000ull) ? bits & ~0x8000000000000000ull : ~bits;
      } else {
        bits = le64(p);
      }
      double d;
      // memcpy moves the bit pattern into the double; a pointer cast would break the language's
      // aliasing rules.
      std::memcpy(&d, &bits, 8);
      Value v = Value::of_double(d);
      v.text = double_text(d);
      return v;
    }
    default:
      break;
  }
  return Value::of_bytes(std::string(raw));
}

// Text form of a value, used by encode when a field has no direct route for the value's kind.
// Scaled kinds get their decimal point back, so 1250 Units with 2 decimals gives "12.50"; kinds
// that carry their content in text, and nulls, return that member as it is.
std::string Table::Impl::as_text(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Logical: return v.integer ? "T" : "F";
    case Value::Kind::Integer: return std::to_string(v.integer);
    case Value::Kind::Currency: return scaled_text(v.integer, 4);
    case Value::Kind::Units: return scaled_text(v.integer, v.decimals);
    case Value::Kind::Double: return double_text(v.real);
    default: return v.text;
  }
}

// Writes v into field f of record r, touching only that field's bytes and its null-flag bits. A
// value that does not suit the field returns an error, by which time the flag bits are already
// cleared, so r should be a buffer the caller can discard: replace passes a copy, and the append
// calls write nothing to the table when a row fails.
Status Table::Impl::encode(const Field& f, const Value& v, uint8_t* r) {
  uint8_t* p = r + f.offset;
  const uint32_t len = f.def.length;
  const ColumnName col{f.def.name};
  const bool bin = binary_layout(f, vinfo.vfp);
  // An empty field is zeros when its layout is binary and spaces when it is text. The readers
  // depend on this, for example to see a memo pointer as "none".
  auto blank = [&] { std::memset(p, bin ? 0 : ' ', len); };
  // Both bits are cleared before anything else, so a field that was null or short earlier does not
  // keep that mark once it holds a new value. The branches below set them again where needed.
  set_null_bit(r, f.null_bit, false);
  set_null_bit(r, f.var_bit, false);
  if (v.is_null()) {
    blank();
    set_null_bit(r, f.null_bit, true);
    return Status::ok();
  }
  auto put_text = [&](std::string_view bytes) { put_padded(reinterpret_cast<char*>(p), len, bytes); };
  // Byte values and fields flagged binary are stored as they come; everything else is converted to
  // the table's code page first.
  auto stored_bytes = [&](const Value& val) {
    if (val.kind == Value::Kind::Bytes || (f.def.flags & kFieldBinary)) return as_text(val);
    return encode_text(page, as_text(val));
  };
  // Rejects the kinds that can never be a number and hands back the text of the rest. The text
  // itself is not checked here, so each caller must still parse it and deal with an empty one.
  auto number_text = [&](std::string* out) -> Status {
    if (v.kind == Value::Kind::Logical || v.kind == Value::Kind::Date || v.kind == Value::Kind::DateTime ||
        v.kind == Value::Kind::Bytes)
      return Status::invalid(col + ": a " + kind_name(v.kind) + " is not a number");
    *out = as_text(v);
    return Status::ok();
  };
  if (is_memo_field(f, vinfo.vfp)) {
    std::string data = f.def.type == 'M' ? stored_bytes(v) : as_text(v);
    // An empty memo takes no block: the blank pointer reads back as block 0, which memo_read turns
    // into an empty string. This also works when the table has no memo file.
    if (data.empty()) {
      blank();
      return Status::ok();
    }
    if (!memo) return Status::invalid(col + ": the table has no memo file");
    // The memo is written before the pointer goes into the record, so a failed write leaves the
    // old pointer in place. The second argument is true for content that is not text.
    auto block = memo->write(data, f.def.type != 'M' || (f.def.flags & kFieldBinary));
    if (!block) return block.status();
    if (len == 4) {
      put_le32(p, block.value());
    } else {
      std::string digits = std::to_string(block.value());
      if (digits.size() > len) return Status::invalid(col + ": memo pointer does not fit");
      std::memset(p, ' ', len);
      // Text pointers are right-aligned: block 123 in a 10-byte field is seven spaces followed by
      // "123".
      std::memcpy(p + len - digits.size(), digits.data(), digits.size());
    }
    return Status::ok();
  }
  switch (f.def.type) {
    case 'C':
      if (v.kind == Value::Kind::Text && !(f.def.flags & kFieldBinary) &&
          all_ascii(v.text)) {
        put_text(v.text);  // plain ASCII: no conversion, no copy
        return Status::ok();
      }
      put_text(stored_bytes(v));
      return Status::ok();
    case 'V': case 'Q': {
      std::string bytes = f.def.type == 'Q' ? as_text(v) : stored_bytes(v);
      // A value that fills the field leaves no room for a length byte, and without a var bit a
      // length could not be marked, so both cases are stored as plain padded bytes. Otherwise the
      // last byte takes the length and the var bit tells decode to use it.
      if (bytes.size() >= len || f.var_bit < 0) {
        put_text(bytes);
      } else {
        std::memset(p, 0, len);
        std::memcpy(p, bytes.data(), bytes.size());
        p[len - 1] = uint8_t(bytes.size());
        set_null_bit(r, f.var_bit, true);
      }
      return Status::ok();
    }
    case 'N': case 'F': {
      std::string t;
      // Scaled integers are formatted straight into the record. When that is refused, the value
      // goes on as text through the slower route below, which either stores it or explains why
      // not.
      if (v.kind == Value::Kind::Units &&
          format_units_to(v.integer, v.decimals, int(len), f.def.decimals, reinterpret_cast<char*>(p)))
        return Status::ok();
      if (v.kind == Value::Kind::Number || v.kind == Value::Kind::Text) {
        if (trim(v.text).empty()) {
          blank();
          return Status::ok();
        }
        // The flag is not used here: on failure the same text is formatted again below, where the
        // result picks the error message.
        bool wide = false;
        if (format_number_to(v.text, int(len), f.def.decimals, reinterpret_cast<char*>(p), &wide))
          return Status::ok();
      }
      QV_TRY(number_text(&t));
      if (trim(t).empty()) {
        blank();
        return Status::ok();
      }
      bool wide = false;
      auto s = format_number(t, int(len), f.def.decimals, &wide);
      if (!s) {
        // A number too wide for the field and text that is no number get different messages, since
        // the first can be cured by a wider field.
        if (wide)
          return Status::invalid(col + ": " + std::string(trim(t)) + " does not fit N(" + std::to_string(len) +
                                 "," + std::to_string(f.def.decimals) + ")");
        return Status::invalid(col + ": \"" + t + "\" is not a number");
      }
      std::memcpy(p, s->data(), len);
      return Status::ok();
    }
    case 'D': {
      if (v.kind == Value::Kind::Date && len == 8 && valid_date(v.text)) {  // the usual YYYYMMDD: no copy
        std::memcpy(p, v.text.data(), 8);
        return Status::ok();
      }
      std::optional<std::string> d;
      // Only the day of a date and time is kept: "20240229133000" is stored as "20240229". Kinds
      // other than DateTime, Date and Text leave d unset and are refused below.
      if (v.kind == Value::Kind::DateTime) d = v.text.substr(0, std::min<size_t>(8, v.text.size()));
      else if (v.kind == Value::Kind::Date || v.kind == Value::Kind::Text) d = parse_date_text(v.text);
      // An empty result is let through on purpose: it means "no date" and becomes blanks. Only a
      // text that is present but not a real calendar day is dropped.
      if (d && !d->empty() && !valid_date(*d)) d.reset();
      if (!d) return Status::invalid(col + ": \"" + as_text(v) + "\" is not a date");
      if (d->empty()) blank();  // blanks, never "00000000": other readers reject zeros
      else put_text(*d);
      return Status::ok();
    }
    case 'T': {
      if (len != 8) break;
      std::string t(trim(as_text(v)));
      if (v.kind != Value::Kind::DateTime && v.kind != Value::Kind::Date && v.kind != Value::Kind::Text)
        return Status::invalid(col + ": a " + kind_name(v.kind) + " is not a date and time");
      if (t.empty()) {
        std::memset(p, 0, 8);
        return Status::ok();
      }
      // The length test must come first and the digit test must pass before the std::stoi calls,
      // which throw on text that does not start with a number. Eight digits are a date at
      // midnight, fourteen a date with a time.
      bool ok = (t.size() == 8 || t.size() == 14) && valid_date(t.substr(0, 8)) &&
                t.find_first_not_of("0123456789") == std::string::npos;
      int hh = 0, mi = 0, ss = 0;
      if (ok && t.size() == 14) {
        hh = std::stoi(t.substr(8, 2)); mi = std::stoi(t.substr(10, 2)); ss = std::stoi(t.substr(12, 2));
        ok = hh < 24 && mi < 60 && ss < 60;
      }
      if (!ok) return Status::invalid(col + ": \"" + t + "\" is not a date and time");
      put_le32(p, uint32_t(julian_of(std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)), std::stoi(t.substr(6, 2)))));
      // The time is stored as milliseconds since midnight: 13:30:00 is 48600 seconds, so 48600000.
      // The largest accepted time gives 86399000, which fits an int.
      put_le32(p + 4, uint32_t((hh * 3600 + mi * 60 + ss) * 1000));
      return Status::ok();
    }
    case 'L': {
      // b is -1 while nothing matched, 0 for false, 1 for true and 2 for a blank. The blank is
      // stored as a space, which decode reads back as null.
      int b = -1;
      if (v.kind == Value::Kind::Logical || v.kind == Value::Kind::Integer) {
        b = v.integer != 0;
      } else if (v.kind == Value::Kind::Text || v.kind == Value::Kind::Number) {
        std::string t = upper(trim(v.text));
        if (t.empty()) b = 2;
        else if (t == "T" || t == ".T." || t == "Y" || t == "1" || t == "TRUE" || t == "S" || t == "SI") b = 1;
        else if (t == "F" || t == ".F." || t == "N" || t == "0" || t == "FALSE" || t == "NO") b = 0;
      }
      if (b < 0) return Status::invalid(col + ": \"" + as_text(v) + "\" is not a logical value");
      p[0] = b == 2 ? ' ' : b ? 'T' : 'F';
      return Status::ok();
    }
    case 'I': {
      // Numbers are written only in the 4-byte little-endian layout. For the others, break leads
      // to the raw-bytes rule at the end, which refuses an Integer value with an error.
      if (len != 4 || vinfo.dbase7) break;
      int64_t i = v.integer;
      if (v.kind != Value::Kind::Integer) {
        std::string t;
        QV_TRY(number_text(&t));
        if (trim(t).empty()) { blank(); return Status::ok(); }
        auto s = scaled_integer(t, 0);
        if (!s) return Status::invalid(col + ": \"" + t + "\" is not a number");
        i = *s;
      }
      if (i < INT32_MIN || i > INT32_MAX) return Status::invalid(col + ": " + std::to_string(i) + " does not fit I");
      put_le32(p, uint32_t(int32_t(i)));
      return Status::ok();
    }
    case 'Y': {
      if (len != 8) break;
      int64_t c = 0;
      if (v.kind == Value::Kind::Currency) {
        c = v.integer;
      } else if (v.kind == Value::Kind::Integer) {
        // Tested before multiplying, because signed overflow is undefined. The largest whole
        // amount accepted is 922337203685477.
        if (v.integer > INT64_MAX / 10000 || v.integer < INT64_MIN / 10000)
          return Status::invalid(col + ": " + std::to_string(v.integer) + " does not fit Y");
        c = v.integer * 10000;
      } else {
        std::string t;
        QV_TRY(number_text(&t));
        if (trim(t).empty()) { blank(); return Status::ok(); }
        // Scales the text to ten-thousandths, so "12.5" becomes 125000.
        auto s = scaled_integer(t, 4);
        if (!s) return Status::invalid(col + ": \"" + t + "\" is not a number that fits Y");
        c = *s;
      }
      put_le64(p, uint64_t(c));
      return Status::ok();
    }
    case 'B': {
      // Outside this table format a B field is not a little-endian double (memo fields were
      // handled above), so it falls to the raw-bytes rule at the end.
      if (len != 8 || !vinfo.vfp) break;
      double d = v.real;
      if (v.kind == Value::Kind::Integer) {
        d = double(v.integer);
      } else if (v.kind != Value::Kind::Double) {
        std::string t;
        QV_TRY(number_text(&t));
        std::string_view tt = trim(t);
        if (tt.empty()) { blank(); return Status::ok(); }
        // std::from_chars does not accept a leading plus sign, so it is taken off first.
        if (!tt.empty() && tt.front() == '+') tt.remove_prefix(1);
        auto res = std::from_chars(tt.data(), tt.data() + tt.size(), d);
        // The end pointer is compared too, since from_chars stops quietly at the first character
        // it cannot use: "12abc" would otherwise be stored as 12.
        if (res.ec != std::errc() || res.ptr != tt.data() + tt.size())
          return Status::invalid(col + ": \"" + t + "\" is not a number");
      }
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      put_le64(p, bits);
      return Status::ok();
    }
    default:
      break;
  }
  // Types kept as raw bytes: only raw bytes (or text) go in, padded.
  if (v.kind != Value::Kind::Bytes && v.kind != Value::Kind::Text)
    return Status::invalid(col + ": type " + std::string(1, f.def.type) + " takes raw bytes only");
  std::string b = v.text;
  // Content longer than the field is cut at len without an error; shorter content is padded with
  // the filler set on the next line.
  size_t n = std::min<size_t>(b.size(), len);
  std::memset(p, bin ? 0 : ' ', len);
  std::memcpy(p, b.data(), n);
  return Status::ok();
}

// Words for the "a ... is not a number" style of messages in encode. The kinds refused there have
// names of their own; the others share "value".
const char* Table::Impl::kind_name(Value::Kind k) {
  switch (k) {
    case Value::Kind::Logical: return "logical value";
    case Value::Kind::Date: return "date";
    case Value::Kind::DateTime: return "date and time";
    case Value::Kind::Bytes: return "byte string";
    default: return "value";
  }
}

// Returns a fresh empty record. The template is built once and kept: spaces everywhere, including
// the leading delete mark where a space means a live row, and zeros in system fields and binary
// layouts. Zeroed null flags mean no field starts out null. It is rebuilt when its size no longer
// matches rec_len.
std::vector<uint8_t> Table::Impl::blank_record() {
  if (blank_template.size() != rec_len) {
    blank_template.assign(rec_len, ' ');
    for (const Field& f : all)
      if (f.system || binary_layout(f, vinfo.vfp)) std::memset(blank_template.data() + f.offset, 0, f.def.length);
  }
  std::vector<uint8_t> r;
  // One byte more than the record, so an end marker can be added later without a reallocation.
  r.reserve(rec_len + 1);
  r.assign(blank_template.begin(), blank_template.end());
  return r;
}

// Fewer values than fields are fine, as encode_row leaves the remaining fields blank; more are
// refused. This must run before encode_row, which indexes visible by value position without a
// check.
Status Table::Impl::check_width(const std::vector<Value>& values) const {
  if (values.size() <= visible.size()) return Status::ok();
  return Status::invalid(path + ": " + std::to_string(values.size()) + " values for " +
                         std::to_string(visible.size()) + " fields");
}

// Encodes one whole row into dst, which must have room for rec_len bytes. Common pairs of field
// and value kind are written directly over the blank template; whatever a shortcut declines goes
// through encode, which also produces the error messages. Within the switch, continue moves on to
// the next value and break leads to encode.
Status Table::Impl::encode_row(const std::vector<Value>& values, uint8_t* dst) {
  // Called only for its side effect of building the template.
  if (blank_template.size() != rec_len) (void)blank_record();
  std::memcpy(dst, blank_template.data(), rec_len);
  for (size_t i = 0; i < values.size(); ++i) {
    const Field& f = all[size_t(visible[i])];
    const Value& v = values[i];
    char* p = reinterpret_cast<char*>(dst + f.offset);
    const uint32_t len = f.def.length;
    switch (f.plain) {
      case Field::kPlainText:
        if (v.kind == Value::Kind::Text && all_ascii(v.text)) {  // ASCII is the same in every code page
          const size_t n = std::min<size_t>(v.text.size(), len);
          std::memcpy(p, v.text.data(), n);  // the template is blank already
          continue;
        }
        break;
      case Field::kPlainNumber:
        // On a refusal nothing is decided yet: blank text, numbers that do not fit and plain
        // garbage all go on to encode, which tells them apart.
        if ((v.kind == Value::Kind::Number || v.kind == Value::Kind::Text) &&
            format_number_to(v.text, int(len), f.def.decimals, p, nullptr))
          continue;
        if (v.kind == Value::Kind::Units && format_units_to(v.integer, v.decimals, int(len), f.def.decimals, p))
          continue;
        break;
      case Field::kPlainDate:
        if (v.kind == Value::Kind::Date && valid_date(v.text)) {
          std::memcpy(p, v.text.data(), 8);
          continue;
        }
        break;
      default:
        break;
    }
    QV_TRY(encode(f, v, dst));
  }
  return Status::ok();
}

// Writes n finished records at the end of the table, updates the row count, makes the last new row
// the current one and adds the rows to the index. buf must hold exactly n * rec_len bytes, and
// gets that size back after the write. Both the batch calls and the single append end here.
Status Table::Impl::append_encoded(std::vector<uint8_t>& buf, uint32_t n) {
  if (n == 0) return Status::ok();
  if (shared()) QV_TRY(lock_range(kLockBase, 1));
  // In shared mode the count is read again only once the lock is held, so rows added by another
  // program in the meantime are not overwritten. From here to the unlock, errors are kept in s and
  // not returned, since an early return would leave the lock in place.
  Status s = refresh_count();
  const uint32_t first = count + 1;
  const size_t bytes = size_t(n) * rec_len;
  if (s) {
    buf.resize(bytes + 1);
    // 0x1A is the end-of-file byte that closes a DBF table. It goes out in the same write as the
    // rows, and the first new row takes the place of the previous marker.
    buf[bytes] = 0x1A;
    s = put(row_offset(first), buf.data(), bytes + 1);
    buf.resize(bytes);
  }
  if (s) {
    // The count is raised only after the rows are written. If that write fails, the table keeps
    // its old count and the new bytes are not part of it.
    count += n;
    s = write_count();
  }
  if (shared()) (void)file->unlock_range(kLockBase, 1);
  QV_TRY(s);
  // The last record is copied into rec because cur must not point into buf, which callers reuse or
  // release.
  rec.assign(buf.begin() + std::ptrdiff_t(bytes - rec_len), buf.begin() + std::ptrdiff_t(bytes));
  cur = rec.data();
  recno = count;
  at_eof = at_bof = false;
  cursor_ok = false;
  if (index)
    for (uint32_t i = 0; i < n; ++i) QV_TRY(index_insert(buf.data() + size_t(i) * rec_len, first + i));
  return Status::ok();
}

// ---- keys ---------------------------------------------------------------

std::string_view Table::Impl::key_in(const Tag& t, const uint8_t* r, std::string& scratch) const {
  if (t.fields.size() == 1 && all[size_t(t.fields[0])].plain == Field::kPlainText) {  // a C field as stored
    const Field& f = all[size_t(t.fields[0])];
    return {reinterpret_cast<const char*>(r + f.offset), f.def.length};
  }
  scratch = key_of(t, r);
  return scratch;
}

// Joins the stored bytes of the tag's fields in order into one key. It and key_in call each other,
// and the identical test at the top of both is what ends that: a single plain text field is
// answered by key_in, everything else is built here. Change the two tests together.
std::string Table::Impl::key_of(const Tag& t, const uint8_t* r) const {
  if (t.fields.size() == 1 && all[size_t(t.fields[0])].plain == Field::kPlainText) {  // a C field as stored
    std::string scratch;
    return std::string(key_in(t, r, scratch));
  }
  std::string k;
  k.reserve(t.length);
  for (int fi : t.fields) {
    const Field& f = all[size_t(fi)];
    const uint8_t* p = r + f.offset;
    // Integer and currency fields go through a sortable form, not their little-endian bytes.
    // search_key must use the same form for an integer field, or lookups would miss.
    if (f.def.type == 'I' && f.def.length == 4 && !vinfo.dbase7) k += sortable32(le32(p));
    else if (f.def.type == 'Y' && f.def.length == 8) k += sortable64(le64(p));
    else k.append(reinterpret_cast<const char*>(p), f.def.length);
  }
  return k;
}

// Checks a tag definition against the table and resolves its expression, a list of field names
// joined by plus signs, into indexes in all. Names match without regard to case, system fields
// cannot be used, and memo fields are refused because the record holds only a pointer for them.
Result<Tag> Table::Impl::parse_tag(const TagDef& def) const {
  Tag t;
  t.def = def;
  if (def.name.empty()) return Status::invalid(path + ": a tag needs a name");
  size_t start = 0;
  const std::string& e = def.expression;
  size_t total = 0;
  // The test is <= so that an empty expression, or one ending in a plus sign, still yields one
  // empty part. That part matches no field name and is reported; with < it would slip through.
  while (start <= e.size()) {
    size_t plus = e.find('+', start);
    std::string_view part = trim(std::string_view(e).substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    int found = -1;
    for (size_t i = 0; i < all.size(); ++i)
      if (!all[i].system && iequals(all[i].def.name, part)) found = int(i);
    if (found < 0)
      return Status::invalid(path + ": tag " + def.name + ": expression \"" + e + "\" names no field \"" +
                             std::string(part) + "\" of the table");
    if (is_memo_field(all[size_t(found)], vinfo.vfp))
      return Status::invalid(path + ": tag " + def.name + ": a memo field cannot be a key");
    t.fields.push_back(found);
    total += all[size_t(found)].def.length;
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  // The total is the sum of the stored field widths, so every key of a tag has the same length.
  // The limit is checked before the sum is narrowed to 16 bits.
  if (total == 0 || total > kMaxKey)
    return Status::invalid(path + ": tag " + def.name + ": key of " + std::to_string(total) +
                           " bytes (1 to 240 allowed)");
  t.length = uint16_t(total);
  return t;
}

// Turns what a caller searches for into the form key_of stores. An empty optional means the text
// cannot be a key of this tag, for example because it is too long, so there is nothing to look up.
std::optional<std::string> Table::Impl::search_key(const Tag& t, std::string_view key) const {
  if (t.fields.size() == 1) {
    const Field& f = all[size_t(t.fields[0])];
    if (f.def.type == 'N' || f.def.type == 'F') {
      // Numbers are keyed by their stored right-aligned text; a search for
      // "12.5" in an N(8,2) finds "   12.50".
      bool wide = false;
      if (auto s = format_number(key, f.def.length, f.def.decimals, &wide)) return *s;
      // Text that does not format as a number of this field is still searched as typed,
      // right-aligned, as a field may hold such content.
      std::string_view k = trim(key);
      if (k.size() > f.def.length) return std::nullopt;
      return std::string(f.def.length - k.size(), ' ') + std::string(k);
    }
    if (f.def.type == 'I' && f.def.length == 4 && !vinfo.dbase7) {
      auto s = scaled_integer(key, 0);
      if (!s || *s < INT32_MIN || *s > INT32_MAX) return std::nullopt;
      return sortable32(uint32_t(int32_t(*s)));
    }
  }
  std::string k = encode_text(page, key);
  if (k.size() > t.length) {
    // Extra characters are dropped only if they are all blanks. Cutting real ones would match a
    // different, shorter key.
    if (k.find_first_not_of(' ', t.length) != std::string::npos) return std::nullopt;
    k.resize(t.length);
  }
  k.append(t.length - k.size(), ' ');
  return k;
}

// Adds row n to every tag of the index, which must be open. It stops at the first failure, so
// earlier tags may already have the row. The index has changed, so the saved cursor position is
// marked invalid.
Status Table::Impl::index_insert(const uint8_t* r, uint32_t n) {
  for (const Tag& t : tags) QV_TRY(index->insert(t.slot, key_of(t, r), n));
  cursor_ok = false;
  return Status::ok();
}

Status Table::Impl::index_erase(const uint8_t* r, uint32_t n) {
  std::string scratch;
  for (const Tag& t : tags) {
    Status s = index->erase(t.slot, key_in(t, r, scratch), n);
    // A key that is not in the index is already in the wanted state, so it does not count as a
    // failure and the remaining tags are still handled.
    if (!s && s.code() != StatusCode::NotFound) return s;
  }
  cursor_ok = false;
  return Status::ok();
}

// ---------------------------------------------------------------------------

Result<Value> Table::fetch(int field) const {
  const Impl& d = *impl_;
  // Field numbers seen by callers count only the visible fields; visible maps them to positions in
  // all, which also holds the system fields.
  if (field < 0 || size_t(field) >= d.visible.size())
    return Status::not_found(d.path + ": no field number " + std::to_string(field));
  if (d.at_eof || d.closed || !d.cur)
    return Status::invalid(d.path + ": no current row (end of table)");
  return d.decode(d.all[size_t(d.visible[size_t(field)])], d.cur);
}

Result<Value> Table::fetch(std::string_view field) const {
  int i = field_index(field);
  if (i < 0) return Status::not_found(impl_->path + ": no field named " + std::string(field));
  return fetch(i);
}

namespace {
// Lets the get calls return a plain Value: a failure is stored in *error and becomes a null. On
// success *error is left as it was.
Value or_null(Result<Value> r, Status* error) {
  if (r) return std::move(r).value();
  *error = r.status();
  return Value::null();
}
}  // namespace

// Reads a numeric field as an integer scaled by the given number of decimals, without building a
// Value: 12.50 read with 4 decimals gives 125000. A null field gives 0, so callers that must tell
// the two apart need fetch. Only N, F, I, + and Y fields are accepted.
Result<int64_t> Table::get_units(int field, int decimals) const {
  const Impl& d = *impl_;
  if (field < 0 || size_t(field) >= d.visible.size())
    return Status::not_found(d.path + ": no field number " + std::to_string(field));
  if (d.at_eof || d.closed || !d.cur)
    return Status::invalid(d.path + ": no current row (end of table)");
  if (decimals < 0 || decimals > 18) return Status::invalid(d.path + ": decimals must be 0 to 18");
  const Field& f = d.all[size_t(d.visible[size_t(field)])];
  const uint8_t* r = d.cur;
  if (d.null_bit_set(r, f.null_bit)) return int64_t(0);
  const uint8_t* p = r + f.offset;
  const char t = f.def.type;
  if (t == 'N' || t == 'F') {
    int64_t stored = 0;
    // The quick route parses at the field's own scale and can only add decimals from there. When
    // fewer are asked for, or the parse or rescale fails, units_of_text works from the stored text
    // instead.
    if (decimals >= f.def.decimals &&
        units_of_stored(reinterpret_cast<const char*>(p), f.def.length, f.def.decimals, &stored)) {
      if (decimals == f.def.decimals) return stored;
      if (auto v = rescale(stored, f.def.decimals, decimals)) return *v;
    }
    auto v = units_of_text(std::string_view(reinterpret_cast<const char*>(p), f.def.length), decimals);
    if (v) return *v;
    return Status::invalid(d.where(f) + ": \"" + std::string(trim(std::string_view(reinterpret_cast<const char*>(p),
                                                                                    f.def.length))) +
                           "\" is not a number that fits");
  }
  int64_t raw = 0;
  int scale = 0;
  if ((t == 'I' || t == '+') && f.def.length == 4) {
    raw = d.vinfo.dbase7 ? int32_t(be32(p) ^ 0x80000000u) : int32_t(le32(p));
  } else if (t == 'Y' && f.def.length == 8) {
    raw = int64_t(le64(p));
    scale = 4;
  } else {
    return Status::invalid(d.where(f) + ": not a number field");
  }
  auto v = rescale(raw, scale, decimals);
  if (!v) return Status::invalid(d.where(f) + ": does not fit with " + std::to_string(decimals) + " decimals");
  return *v;
}

// Quick look at a text or date field without a copy. The view points into the current row, so it
// holds only until the cursor moves or the row changes. False does not mean an empty field: it
// means there is no current row, or the field needs the full decoding of fetch.
bool Table::peek(int field, std::string_view* text) const {
  const Impl& d = *impl_;
  if (field < 0 || size_t(field) >= d.visible.size() || d.at_eof || d.closed || !d.cur) return false;
  const Field& f = d.all[size_t(d.visible[size_t(field)])];
  const std::string_view raw(reinterpret_cast<const char*>(d.cur + f.offset), f.def.length);
  if (f.plain == Field::kPlainText) {
    const std::string_view t = trim_right(raw);
    if (!all_ascii(t)) return false;  // ASCII reads the same in every code page
    *text = t;
    return true;
  }
  if (f.plain == Field::kPlainDate) {
    const std::string_view t = trim(raw);
    if (t.empty() || t == "00000000") *text = raw.substr(0, 0);  // empty, never a null pointer
    else if (valid_date(t)) *text = t;
    else return false;
    return true;
  }
  return false;
}

// Like peek, but hands out the field's bytes exactly as stored, padding included and with no check
// of the content. The view has the same short life.
bool Table::stored(int field, std::string_view* raw) const {
  const Impl& d = *impl_;
  if (field < 0 || size_t(field) >= d.visible.size() || d.at_eof || d.closed || !d.cur) return false;
  const Field& f = d.all[size_t(d.visible[size_t(field)])];
  if (f.plain != Field::kPlainText && f.plain != Field::kPlainDate) return false;
  *raw = std::string_view(reinterpret_cast<const char*>(d.cur + f.offset), f.def.length);
  return true;
}

// A null result can be a stored null or a failed read; last_error is written only in the second
// case.
Value Table::get(int field) const { return or_null(fetch(field), &impl_->last_error); }
Value Table::get(std::string_view field) const { return or_null(fetch(field), &impl_->last_error); }

// Display form of a field. Nulls and failed reads both give an empty string, and text loses its
// blanks on both sides.
std::string Table::text(std::string_view field) const {
  Value v = get(field);
  static const char* kHex = "0123456789abcdef";
  switch (v.kind) {
    case Value::Kind::Null: return "";
    case Value::Kind::Text: return std::string(trim(v.text));
    case Value::Kind::Logical: return v.integer ? "T" : "F";
    case Value::Kind::Integer: return std::to_string(v.integer);
    case Value::Kind::Currency: return scaled_text(v.integer, 4);
    case Value::Kind::Double: return double_text(v.real);
    case Value::Kind::Bytes: {
      // Bytes are shown as text only if all of them are printable ASCII, tabs or line breaks; a
      // single other byte switches the whole value to lowercase hex, two digits per byte.
      bool printable = std::all_of(v.text.begin(), v.text.end(), [](char c) {
        return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\t';
      });
      if (printable) return std::string(trim_right(v.text));
      std::string h;
      for (unsigned char c : v.text) { h += kHex[c >> 4]; h += kHex[c & 15]; }
      return h;
    }
    default: return v.text;
  }
}

Status Table::replace(std::string_view field, const Value& v) {
  int i = field_index(field);
  if (i < 0) return Status::not_found(impl_->path + ": no field named " + std::string(field));
  return replace(i, v);
}

// Changes one field of the current row, in the file and then in the index. Encoding works on a
// copy, so a value that is refused leaves the row as it was.
Status Table::replace(int field, const Value& v) {
  Impl& d = *impl_;
  if (field < 0 || size_t(field) >= d.visible.size())
    return Status::not_found(d.path + ": no field number " + std::to_string(field));
  if (d.at_eof || !d.cur) return Status::invalid(d.path + ": no current row (end of table)");
  QV_TRY(d.begin_change());
  std::vector<uint8_t> before(d.cur, d.cur + d.rec_len);  // a row in the view changes with the write
  std::vector<uint8_t> now = before;
  QV_TRY(d.encode(d.all[size_t(d.visible[size_t(field)])], v, now.data()));
  // Nothing changed in the record, so neither the file nor the index is touched.
  if (now == before) return Status::ok();
  QV_TRY(d.write_row(d.recno, now));
  d.rec = now;
  // cur may have pointed into a view of the file; from here on the current row is the table's own
  // copy.
  d.cur = d.rec.data();
  // Only live rows have their keys moved here. For each tag the old and new keys are compared
  // first, so tags that do not involve the field cost no index work. A missing old key is
  // accepted, as in index_erase.
  if (d.index && !d.is_deleted(now.data())) {
    for (const Tag& t : d.tags) {
      std::string ok = d.key_of(t, before.data()), nk = d.key_of(t, now.data());
      if (ok == nk) continue;
      Status s = d.index->erase(t.slot, ok, d.recno);
      if (!s && s.code() != StatusCode::NotFound) return s;
      QV_TRY(d.index->insert(t.slot, nk, d.recno));
      d.cursor_ok = false;
    }
  }
  return Status::ok();
}

// With no values, encode_row keeps the whole blank template.
Status Table::append_blank() { return append({}); }

Status Table::append(const std::vector<Value>& values) {
  Impl& d = *impl_;
  QV_TRY(d.check_width(values));
  QV_TRY(d.begin_change());
  // The buffer is a member, so a run of single appends reuses the same memory.
  std::vector<uint8_t>& buf = d.append_buf;
  buf.reserve(d.rec_len + 1);
  buf.resize(d.rec_len);
  QV_TRY(d.encode_row(values, buf.data()));
  return d.append_encoded(buf, 1);
}

// Appends many rows with one write. Widths are checked and all rows are encoded before any record
// reaches the table, so one bad row stops the batch; the message gives its number, counted from 1.
Status Table::append_rows(const std::vector<std::vector<Value>>& rows) {
  Impl& d = *impl_;
  if (rows.empty()) return Status::ok();
  for (const auto& values : rows) QV_TRY(d.check_width(values));
  QV_TRY(d.begin_change());
  // Added up in 64 bits, because the sum of two row counts could wrap in 32. Passing this test
  // also makes the cast of rows.size() below lossless.
  if (uint64_t(d.count) + rows.size() > 0xFFFFFFFEull)
    return Status::invalid(d.path + ": a table holds at most 4294967294 rows");
  std::vector<uint8_t>& buf = d.append_buf;
  buf.reserve(rows.size() * d.rec_len + 1);  // room for the end marker: no copy when it goes on
  buf.resize(rows.size() * d.rec_len);
  for (size_t i = 0; i < rows.size(); ++i) {
    Status s = d.encode_row(rows[i], buf.data() + i * d.rec_len);
    if (!s) return Status(s.code(), s.message() + " (row " + std::to_string(i + 1) + " of the batch; nothing appended)");
  }
  Status s = d.append_encoded(buf, uint32_t(rows.size()));
  if (buf.capacity() > 4 * size_t(kMaxChunkBytes)) std::vector<uint8_t>().swap(buf);  // keep no large batch around
  return s;
}

}  // namespace qv::dbf

namespace qv::dbf {

// ---- rows built field by field ------------------------------------------

struct Table::RowBuilder::State {
  // Not owned, so the builder must not be used after its table is gone. append_built also compares
  // this pointer to refuse rows laid out for another table.
  Table::Impl* d = nullptr;
  std::vector<uint8_t> preset;  // one record
  std::vector<uint8_t> buf;     // the rows built, one record after the other
  size_t n = 0;

  // Start of the newest row: with n at 3 it lies 2 * rec_len into buf. It needs n of at least 1,
  // and the pointer must not be kept across next_row, which may move the buffer.
  uint8_t* row() { return buf.data() + (n - 1) * d->rec_len; }
  // The field's definition, or an error when there is no such field or no row started.
  Result<const Field*> field(int i, bool need_row) const {
    if (i < 0 || size_t(i) >= d->visible.size())
      return Status::not_found(d->path + ": no field number " + std::to_string(i));
    if (need_row && n == 0) return Status::invalid(d->path + ": no row started (next_row)");
    return &d->all[size_t(d->visible[size_t(i)])];
  }
  // Slow route for values the shortcuts decline. Errors get the row number added, except when the
  // target is the preset record, which belongs to no row.
  Status general(const Field& f, const Value& v, uint8_t* r) {
    Status s = d->encode(f, v, r);
    if (s || r == preset.data()) return s;
    return Status(s.code(), s.message() + " (row " + std::to_string(n) + " of the batch)");
  }
};

// This and the three members after it are defined here because State is complete only in this
// place, and unique_ptr needs the full type to destroy it. A builder that was moved from has no
// State and can only be assigned to or destroyed.
Table::RowBuilder::RowBuilder(std::unique_ptr<State> s) : st_(std::move(s)) {}
Table::RowBuilder::RowBuilder(RowBuilder&&) noexcept = default;
Table::RowBuilder& Table::RowBuilder::operator=(RowBuilder&&) noexcept = default;
Table::RowBuilder::~RowBuilder() = default;

// The preset starts as a blank record, so fields that are never set stay blank in the rows built.
Table::RowBuilder Table::row_builder() {
  auto s = std::make_unique<RowBuilder::State>();
  s->d = impl_.get();
  s->preset = impl_->blank_record();
  return RowBuilder(std::move(s));
}

// Sets a default for rows started later. Rows already begun keep what they have, because next_row
// copies the preset at that moment.
Status Table::RowBuilder::preset(int field, const Value& v) {
  auto f = st_->field(field, false);
  if (!f) return f.status();
  return st_->general(**f, v, st_->preset.data());
}

// Starts a row as a copy of the preset. The setters below then work on this row until the next
// call.
void Table::RowBuilder::next_row() {
  State& s = *st_;
  const size_t len = s.d->rec_len;
  s.buf.resize((s.n + 1) * len + 1);  // room for the end marker too: append_encoded copies nothing
  ++s.n;
  std::memcpy(s.row(), s.preset.data(), len);
}

Status Table::RowBuilder::text(int field, std::string_view v) {
  auto f = st_->field(field, true);
  if (!f) return f.status();
  const Field& fd = **f;
  if (fd.plain == Field::kPlainText && all_ascii(v)) {  // ASCII is the same in every code page
    put_padded(reinterpret_cast<char*>(st_->row() + fd.offset), fd.def.length, v);
    return Status::ok();
  }
  return st_->general(fd, Value::of_text(std::string(v)), st_->row());
}

// Stores scaled / 10^decimals, so 1250 with 2 decimals is 12.50. If the direct formatting is
// refused, the general route either stores the value or returns the error.
Status Table::RowBuilder::units(int field, int64_t scaled, uint8_t decimals) {
  auto f = st_->field(field, true);
  if (!f) return f.status();
  const Field& fd = **f;
  if (fd.plain == Field::kPlainNumber &&
      format_units_to(scaled, decimals, int(fd.def.length), fd.def.decimals,
                      reinterpret_cast<char*>(st_->row() + fd.offset)))
    return Status::ok();
  return st_->general(fd, Value::of_units(scaled, decimals), st_->row());
}

Status Table::RowBuilder::date(int field, std::string_view v) {
  auto f = st_->field(field, true);
  if (!f) return f.status();
  const Field& fd = **f;
  uint8_t* p = st_->row() + fd.offset;
  if (fd.plain == Field::kPlainDate && (v.empty() || valid_date(v))) {
    if (v.empty()) std::memset(p, ' ', 8);  // blanks, never "00000000"
    else std::memcpy(p, v.data(), 8);
    return Status::ok();
  }
  return st_->general(fd, Value::of_date(std::string(v)), st_->row());
}

Status Table::RowBuilder::set(int field, const Value& v) {
  auto f = st_->field(field, true);
  if (!f) return f.status();
  return st_->general(**f, v, st_->row());
}

size_t Table::RowBuilder::rows() const { return st_->n; }
// Drops the rows but keeps the preset and the buffer's memory for the next batch.
void Table::RowBuilder::clear() { st_->n = 0; }

// Appends all rows of the builder in one write. Once the write is attempted the builder is
// emptied, whether it worked or not, so a retry has to build the rows again; the checks before it
// leave the rows in place. The preset is kept in either case.
Status Table::append_built(RowBuilder& rows) {
  Impl& d = *impl_;
  RowBuilder::State& s = *rows.st_;
  if (s.d != &d) return Status::invalid(d.path + ": rows built for another table");
  if (s.n == 0) return Status::ok();
  QV_TRY(d.begin_change());
  if (uint64_t(d.count) + s.n > 0xFFFFFFFEull) return Status::invalid(d.path + ": a table holds at most 4294967294 rows");
  const uint32_t n = uint32_t(s.n);
  s.buf.resize(size_t(n) * d.rec_len);  // append_encoded adds the end marker in the room left
  Status st = d.append_encoded(s.buf, n);
  s.n = 0;
  return st;
}

}  // namespace qv::dbf
