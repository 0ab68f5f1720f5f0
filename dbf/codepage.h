// Text conversion between the UTF-8 of the engine's interface and the code page
// a table declares in its header (byte 29). Single-byte code pages only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::dbf {

// The code page a header byte stands for; 0x00 (none declared) reads as
// Windows-1252. 0 when the byte is unknown or names a multi-byte code page.
int codepage_of(uint8_t header_byte);
// The header byte written for a code page (0x03 for 1252); 0 when none.
uint8_t codepage_byte(int page);
bool codepage_supported(int page);

// Decodes bytes of a page into UTF-8. For an unsupported page, pure ASCII and
// text that already is valid UTF-8 pass through; anything else gives false.
bool decode_text(int page, std::string_view bytes, std::string* utf8);
// Encodes UTF-8 into a page; a character the page lacks becomes '?', as does a
// malformed UTF-8 sequence. An unsupported page keeps ASCII only.
std::string encode_text(int page, std::string_view utf8);

}  // namespace qv::dbf
