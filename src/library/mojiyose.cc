// The C interface (include/mojiyose/mojiyose.h): each function a call of the
// converter (library/converter.h), the finder (library/finder.h) or the
// options (library/options.h), which check their arguments and return errors
// as values; here only a null object is refused.

#include "mojiyose/mojiyose.h"

#include "library/converter.h"
#include "library/finder.h"
#include "library/options.h"

#ifndef MOJIYOSE_VERSION_STRING
#error "MOJIYOSE_VERSION_STRING is set by the build"
#endif

using mojiyose::library::Converter;
using mojiyose::library::Finder;

namespace {

/// A call on a null object: the outputs it was given are cleared, and the
/// call is refused.
template <class... Out>
mojiyose_status no_object(Out*... out) {
  ((out != nullptr ? void(*out = {}) : void()), ...);
  return MOJIYOSE_ERROR_ARGUMENT;
}

}  // namespace

extern "C" {

void mojiyose_options_init_sized(mojiyose_options* options, size_t size) {
  mojiyose::library::init_options(options, size);
}

// Not the macro of the header: the function that programs built against 0.60 call.
void(mojiyose_options_init)(mojiyose_options* options) {
  mojiyose::library::init_options(options, mojiyose::library::OPTIONS_SIZE_0_60);
}

mojiyose_status mojiyose_converter_create(const mojiyose_options* options,
                                          mojiyose_converter** converter) {
  return Converter::create(options, converter);
}

void mojiyose_converter_destroy(mojiyose_converter* converter) {
  delete converter;
}

void mojiyose_converter_reset(mojiyose_converter* converter) {
  if (converter != nullptr) converter->reset();
}

size_t mojiyose_converter_output_bound(const mojiyose_converter* converter, size_t src_size) {
  return converter != nullptr ? converter->output_bound(src_size) : 0;
}

mojiyose_status mojiyose_converter_convert(mojiyose_converter* converter, const uint8_t* src,
                                           size_t src_size, size_t* read, uint8_t* dst,
                                           size_t dst_size, size_t* written, int last) {
  return converter != nullptr
             ? converter->convert(src, src_size, read, dst, dst_size, written, last != 0)
             : no_object(read, written);
}

mojiyose_status mojiyose_converter_convert_spans(mojiyose_converter* converter, const uint8_t* src,
                                                 size_t src_size, size_t* read,
                                                 const mojiyose_span** spans, size_t* count,
                                                 int last) {
  return converter != nullptr ? converter->convert_spans(src, src_size, read, spans, count,
                                                         last != 0, MOJIYOSE_INPUT_LEFT)
                              : no_object(read, count, spans);
}

mojiyose_encoding mojiyose_converter_encoding(const mojiyose_converter* converter) {
  return converter != nullptr ? converter->encoding() : MOJIYOSE_ENCODING_AUTO;
}

uint64_t mojiyose_converter_pieces(const mojiyose_converter* converter) {
  return converter != nullptr ? converter->pieces() : 0;
}

int mojiyose_converter_ended(const mojiyose_converter* converter) {
  return converter != nullptr && converter->ended() ? 1 : 0;
}

const char* mojiyose_converter_kernel_name(const mojiyose_converter* converter) {
  return converter != nullptr ? converter->kernel_name() : "";
}

size_t mojiyose_buffer_bound(size_t src_size) {
  return Converter::buffer_bound(src_size);
}

mojiyose_status mojiyose_convert_buffer(const mojiyose_options* options, const uint8_t* src,
                                        size_t src_size, uint8_t* dst, size_t dst_size,
                                        size_t* written) {
  return Converter::convert_buffer(options, src, src_size, dst, dst_size, written);
}

mojiyose_status mojiyose_report_append(mojiyose_report* report, const void* bytes, size_t size) {
  return report != nullptr ? report->append(bytes, size) : MOJIYOSE_ERROR_ARGUMENT;
}

mojiyose_status mojiyose_finder_create(const mojiyose_options* options,
                                       mojiyose_change_function on_change, void* context,
                                       mojiyose_finder** finder) {
  return Finder::create(options, on_change, context, finder);
}

void mojiyose_finder_destroy(mojiyose_finder* finder) {
  delete finder;
}

void mojiyose_finder_reset(mojiyose_finder* finder) {
  if (finder != nullptr) finder->reset();
}

mojiyose_status mojiyose_finder_find(mojiyose_finder* finder, const uint8_t* src, size_t src_size,
                                     int last) {
  return finder != nullptr ? finder->find(src, src_size, last != 0) : MOJIYOSE_ERROR_ARGUMENT;
}

mojiyose_status mojiyose_finder_report(mojiyose_finder* finder, const mojiyose_span** spans,
                                       size_t* count) {
  return finder != nullptr ? finder->report(spans, count) : no_object(spans, count);
}

uint64_t mojiyose_finder_changed_lines(const mojiyose_finder* finder) {
  return finder != nullptr ? finder->changed_lines() : 0;
}

mojiyose_encoding mojiyose_finder_encoding(const mojiyose_finder* finder) {
  return finder != nullptr ? finder->encoding() : MOJIYOSE_ENCODING_AUTO;
}

int mojiyose_finder_ended(const mojiyose_finder* finder) {
  return finder != nullptr && finder->ended() ? 1 : 0;
}

const char* mojiyose_status_string(mojiyose_status status) {
  return mojiyose::library::status_string(status);
}

const char* mojiyose_version(void) {
  return MOJIYOSE_VERSION_STRING;
}

// The names of 0.60: the same calls (but the status of input left).

mojiyose_status mojiyose_create(const mojiyose_options* options, mojiyose_converter** converter) {
  return mojiyose_converter_create(options, converter);
}

void mojiyose_destroy(mojiyose_converter* converter) {
  mojiyose_converter_destroy(converter);
}

void mojiyose_reset(mojiyose_converter* converter) {
  mojiyose_converter_reset(converter);
}

size_t mojiyose_output_bound(const mojiyose_converter* converter, size_t src_size) {
  return mojiyose_converter_output_bound(converter, src_size);
}

mojiyose_status mojiyose_convert(mojiyose_converter* converter, const uint8_t* src, size_t src_size,
                                 size_t* read, uint8_t* dst, size_t dst_size, size_t* written,
                                 int last) {
  return mojiyose_converter_convert(converter, src, src_size, read, dst, dst_size, written, last);
}

mojiyose_status mojiyose_convert_spans(mojiyose_converter* converter, const uint8_t* src,
                                       size_t src_size, size_t* read, const mojiyose_span** spans,
                                       size_t* count, int last) {
  // 0.60 said MOJIYOSE_OUTPUT_FULL where input is left.
  return converter != nullptr ? converter->convert_spans(src, src_size, read, spans, count,
                                                         last != 0, MOJIYOSE_OUTPUT_FULL)
                              : no_object(read, count, spans);
}

mojiyose_encoding mojiyose_encoding_chosen(const mojiyose_converter* converter) {
  return mojiyose_converter_encoding(converter);
}

uint64_t mojiyose_pieces(const mojiyose_converter* converter) {
  return mojiyose_converter_pieces(converter);
}

int mojiyose_ended(const mojiyose_converter* converter) {
  return mojiyose_converter_ended(converter);
}

const char* mojiyose_kernel_name(const mojiyose_converter* converter) {
  return mojiyose_converter_kernel_name(converter);
}

mojiyose_status mojiyose_find(mojiyose_finder* finder, const uint8_t* src, size_t src_size,
                              int last) {
  return mojiyose_finder_find(finder, src, src_size, last);
}

}  // extern "C"
