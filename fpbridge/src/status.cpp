/*
 * Turns a status block into two raw values and those into the codes reported to the host.
 * decode_status picks the bytes by block length, using long_status and long_error to condense the
 * long form into the same two values. check_status then runs each value through its own ordered
 * rule table. The tables work on bit patterns, so sign extension and rule order both affect the
 * result.
 */
#include "status.h"

#include "trace.h"

namespace fpbridge {
namespace {

// All bits of mask set in v (v is the sign-extended 32-bit value).
constexpr bool has(int32_t v, uint32_t mask) { return (uint32_t(v) & mask) == mask; }

// A byte of 0x80 or more gets bits 8 to 31 set, so it can match masks above 0xFF: 0x81 becomes
// 0xFFFFFF81, which contains 0x181.
int32_t widen(uint8_t b) { return int32_t(int8_t(b)); }

int32_t long_status(int32_t b1, int32_t b2, int32_t b3, int32_t b5) {
  if (has(b2, 0x81) && has(b3, 0x90)) return 656;
  if (has(b2, 0x81) && has(b3, 0xA0)) return 416;
  if (has(b2, 0x81)) return 385;
  if (has(b2, 0x82)) return 386;
  // The value is signed, so this takes only 0x51 to 0x7F; bytes with the top bit set are negative
  // and go on to the tests below.
  if (b1 > 80) return b1;
  if (has(b5, 0x81)) return 641;
  if (has(b3, 0x90)) return 400;
  if (has(b2, 0x90)) return 144;
  return b1;
}

int32_t long_error(int32_t b2, int32_t b3, int32_t b4) {
  if (has(b4, 0xA0)) return 672;
  if (has(b4, 0xC0)) return 704;
  if (has(b2, 0x88)) return 392;
  if (b4 > 80) return b4;
  if (has(b2, 0xC0)) return 388;
  if (has(b3, 0x81)) return 129;
  if (has(b2, 0xA0)) return 160;
  if (has(b3, 0x82)) return 386;
  if (has(b3, 0x88)) return 648;
  if (has(b3, 0xA0)) return 416;
  if (has(b3, 0xC0)) return 448;
  if (has(b3, 0x84)) return 644;
  return b4;
}

struct ErrorRule {
  uint32_t mask1, mask2;  // mask2 0: no alternative
  int code;
  bool ok;
};
// Order matters: 0x6C also contains 0x64 and 0x60, so the fuller mask comes first. A sign-extended
// 0x81 matches 0x181 and gives 80, while a plain 129 from long_error lacks bit 8 and gives 2 with
// ok true.
constexpr ErrorRule kErrorRules[] = {
    {0x6C, 0, 108, false},    {0x64, 0, 100, false},   {0x60, 0x90, 96, false},
    {0x2A0, 0, 226, false},   {0x2C0, 0, 227, false},  {0x188, 0, 233, false},
    {0x184, 0, 228, false},   {0x5C, 0x88, 92, false}, {0x58, 0x84, 88, false},
    {0x54, 0x82, 84, false},  {0x50, 0x181, 80, false}, {0x43, 0, 3, false},
    {0x42, 0x81, 2, true},    {0x182, 0, 229, true},   {0x41, 0xA0, 1, true},
    {0x1A0, 0, 231, true},    {0x1C0, 0, 232, true},   {0xC0, 0, 225, false},
    {0x284, 0, 224, false},
};

struct StatusRule {
  uint32_t mask1, mask2;
  int code;
};
constexpr StatusRule kStatusRules[] = {
    {0x181, 0, 13},     {0x290, 0, 14},     {0x1A0, 0, 15},     {0x182, 0, 16},
    {0x6A, 0xAA, 12},   {0x69, 0xA9, 11},   {0x68, 0xA8, 10},   {0x72, 0xB2, 9},
    {0x71, 0xB1, 8},    {0x70, 0xB0, 7},    {0x62, 0xA2, 6},    {0x61, 0xA1, 5},
    {0x281, 0x190, 19}, {0x90, 0, 17},      {0x60, 0xA0, 4},    {0x42, 0x82, 3},
    {0x41, 0x81, 2},    {0x40, 0x80, 1},
};

}  // namespace

std::optional<RawStatus> decode_status(std::span<const uint8_t> block) {
  if (block.size() == 5) return RawStatus{widen(block[1]), widen(block[2])};
  if (block.size() == 9) {
    int32_t b1 = widen(block[1]), b2 = widen(block[2]), b3 = widen(block[3]);
    int32_t b4 = widen(block[4]), b5 = widen(block[5]);
    return RawStatus{long_status(b1, b2, b3, b5), long_error(b2, b3, b4)};
  }
  return std::nullopt;
}

StatusCodes check_status(int32_t s, int32_t e) {
  if (trace_detail()) trace_start("CheckStatus");
  StatusCodes out;
  for (const auto& r : kErrorRules) {
    if (has(e, r.mask1) || (r.mask2 != 0 && has(e, r.mask2))) {
      out.error = r.code;
      out.ok = r.ok;
      break;
    }
  }
  // This status bit overrides whatever the error table chose; the status code is still looked up
  // afterwards.
  if (has(s, 0x04)) {
    out.error = 112;
    out.ok = false;
  }
  int32_t s2 = int32_t(uint32_t(s) & ~uint32_t(0x04));
  for (const auto& r : kStatusRules) {
    if (has(s2, r.mask1) || (r.mask2 != 0 && has(s2, r.mask2))) {
      out.status = r.code;
      break;
    }
  }
  if (trace_detail()) trace_stop("CheckStatus");
  return out;
}

}  // namespace fpbridge
