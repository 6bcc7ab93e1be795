/*
 * Re-encodes test strings through iconv and turns bytes into hex text and back. The encoding
 * functions all end in convert, which opens and closes its own descriptor, so calls share no
 * state. Input that cannot be converted records a gtest failure and yields an empty string, and
 * the test runs on.
 */
#include "sjis.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "reference_converter.h"

namespace testing_sjis {
namespace {

std::string convert(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string in(text);
  // iconv cannot grow the buffer: one ASCII byte takes 2 in UTF-16LE, and the extra 16 leave room
  // for a byte order mark.
  std::string out(text.size() * 4 + 16, '\0');
  char* inp = in.data();
  size_t inleft = in.size();
  char* outp = out.data();
  size_t outleft = out.size();
  const size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) {
    ADD_FAILURE() << "iconv " << from << " -> " << to << " failed at byte " << (in.size() - inleft)
                  << " of " << to_hex(text);
    return {};
  }
  out.resize(out.size() - outleft);
  return out;
}

}  // namespace

std::string to_sjis(std::string_view utf8) {
  return convert(utf8, "CP932", "UTF-8");
}
std::string to_utf8(std::string_view sjis) {
  return convert(sjis, "UTF-8", "CP932");
}
std::string sjis_of(std::string_view utf8) {
  std::string out;
  std::size_t from = 0;
  // ¥ is C2 A5 in UTF-8, hence the step of 2: "a¥b" gives "a", 0x5C, "b".
  for (std::size_t at; (at = utf8.find("\xC2\xA5", from)) != std::string_view::npos;
       from = at + 2) {
    out += to_sjis(utf8.substr(from, at - from)) + "\\";
  }
  return out + to_sjis(utf8.substr(from));
}
std::string from_utf8(std::string_view utf8, const char* to) {
  return convert(utf8, to, "UTF-8");
}

std::string hex(std::string_view pairs) {
  std::string out;
  int high = -1;
  for (char c : pairs) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else {
      // Skipped even inside a pair, so "8 2" is 0x82; an odd last digit is dropped.
      continue;
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

std::string to_hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  // Unsigned, since a negative char would print 0x82 as FFFFFF82.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::string crlf(std::string_view text) {
  return reference::write_dos(text);
}

}  // namespace testing_sjis
