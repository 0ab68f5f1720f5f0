// POSIX serial-device helpers shared by both link variants: port naming, an
// exclusive open, raw line settings and the modem lines. A device without
// modem lines (a pseudo-terminal) is not an error: it simply has none.
#pragma once

#include <string>
#include <string_view>

namespace fpbridge::tty {

// "/..." as it stands; "COMn" (n >= 1) is /dev/ttyS<n-1>; else /dev/<name>.
// Empty for an empty name.
std::string device_path(std::string_view name);

// Opens read-write, non-blocking, not as controlling terminal, and takes the
// device exclusively (TIOCEXCL and flock), so a second open of the same
// device, also from this process, is refused. -1 with errno on failure.
int open_exclusive(const std::string& path);

// Raw bytes, `baud` bit/s, 8 data bits, one stop bit, parity 0 none / 1 odd /
// 2 even (checked when on), no flow control, NUL and error bytes kept as
// they come. One tcsetattr call: a pseudo-terminal may refuse a second one.
// False with errno when the speed is unknown or the device refuses.
bool apply_line(int fd, long baud, int parity);

// True when the device has modem lines (TIOCMGET works).
bool has_modem_lines(int fd);
// TIOCMBIS / TIOCMBIC of `bits`; false when the device refuses.
bool set_lines(int fd, int bits, bool on);
// TIOCMGET; -1 when the device has no modem lines.
int get_lines(int fd);

}  // namespace fpbridge::tty
