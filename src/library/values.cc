// The functions of the C interface that read or write values rather than a
// text: a class list, a keep list, the character of a change. The command's
// option parser and its check report use them, as any caller may.

#include <new>
#include <string_view>
#include <vector>

#include "convert/byte_class.h"
#include "convert/change_finder.h"
#include "convert/conversion_rules.h"
#include "convert/split_converter.h"
#include "library/options.h"
#include "mojiyose/mojiyose.h"

namespace mojiyose {
namespace {

// The interface's names for the library's values (compared as ClassSet: they
// are enumerators of two enumerations).
constexpr bool same(ClassSet interface, ClassSet library) {
  return interface == library;
}
static_assert(same(MOJIYOSE_CLASS_KANA, CLASS_KANA) && same(MOJIYOSE_CLASS_DIGITS, CLASS_DIGITS) &&
              same(MOJIYOSE_CLASS_LETTERS, CLASS_LETTERS) &&
              same(MOJIYOSE_CLASS_SYMBOLS, CLASS_SYMBOLS) && same(MOJIYOSE_CLASS_YEN, CLASS_YEN) &&
              same(MOJIYOSE_CLASS_PUNCT, CLASS_PUNCT) && same(MOJIYOSE_CLASS_VU, CLASS_VU));
static_assert(same(MOJIYOSE_CLASSES_DEFAULT, DEFAULT_CLASSES) &&
              same(MOJIYOSE_CLASSES_WIDENING, WIDENING_CLASSES) &&
              same(MOJIYOSE_CLASSES_ALL, ALL_CLASSES));
static_assert(MOJIYOSE_THREADS_MAX == SplitConverter::MAX_PARTS &&
              MOJIYOSE_THREADS_MAX == ChangeFinder::MAX_PARTS);
static_assert(MOJIYOSE_CHARACTER_GROWTH == CONVERTIBLE_GROWTH);

/// Whether `e`, as a C caller stored it (any int: its bytes are read, since
/// a value outside the enumeration cannot be read through its type in C++),
/// names one of the two readings.
bool is_reading(const mojiyose_encoding& e) {
  const int v = library::stored_value(e);
  return v == MOJIYOSE_ENCODING_SHIFT_JIS || v == MOJIYOSE_ENCODING_UTF8;
}

/// The class of the name `item`; 0 for none.
ClassSet class_named(std::string_view item) {
  for (const ClassName& c : CLASS_NAMES) {
    if (item == c.name) return c.bit;
  }
  return 0;
}

}  // namespace
}  // namespace mojiyose

using namespace mojiyose;

mojiyose_status mojiyose_classes_parse(const char* list, size_t size, unsigned* classes,
                                       unsigned* named) {
  if (classes == nullptr || (list == nullptr && size > 0) || size == 0) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  std::string_view rest(list, size);
  ClassSet result = *classes;
  ClassSet names = 0;
  bool first = true;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    char sign = 0;
    if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
      sign = item[0];
      item.remove_prefix(1);
    }
    const ClassSet bit = class_named(item);
    if (bit == 0) return MOJIYOSE_ERROR_ARGUMENT;
    if (first && sign == 0) result = 0;
    first = false;
    if (sign == '-') {
      result &= ~bit;
    } else {
      result |= bit;
      names |= bit;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  *classes = result;
  if (named != nullptr) *named |= names;
  return MOJIYOSE_OK;
}

mojiyose_status mojiyose_keep_check(const char* keep, size_t size, mojiyose_encoding encoding) {
  if ((keep == nullptr && size > 0) || !is_reading(encoding)) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  try {
    std::vector<KeptCode> kept;
    return parse_kept(std::string_view(keep, size), encoding == MOJIYOSE_ENCODING_UTF8, kept)
               ? MOJIYOSE_OK
               : MOJIYOSE_ERROR_ARGUMENT;
  } catch (const std::bad_alloc&) {
    return MOJIYOSE_ERROR_MEMORY;
  }
}

mojiyose_status mojiyose_change_character(const mojiyose_change* change, mojiyose_encoding encoding,
                                          uint8_t* dst, size_t dst_size, size_t* written) {
  if (written != nullptr) *written = 0;
  if (change == nullptr || written == nullptr || (dst == nullptr && dst_size > 0) ||
      (change->character == nullptr && change->character_size > 0) || !is_reading(encoding) ||
      !is_reading(change->encoding)) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  const std::size_t size = change->character_size;
  if (size > dst_size / MOJIYOSE_CHARACTER_GROWTH) return MOJIYOSE_OUTPUT_FULL;
  if (size == 0) return MOJIYOSE_OK;
  const Encoding from =
      change->encoding == MOJIYOSE_ENCODING_UTF8 ? Encoding::Utf8 : Encoding::ShiftJis;
  *written =
      convertible_into(std::string_view(reinterpret_cast<const char*>(change->character), size),
                       from, encoding == MOJIYOSE_ENCODING_UTF8, reinterpret_cast<char*>(dst));
  return MOJIYOSE_OK;
}
