// The C extension of the Python module mojiyose: libmojiyose's converter and
// finder behind Python objects. The options are read by the command's own
// parser (src/cli/arguments.cc), from the command line the keywords stand
// for, so that a keyword means exactly what the option means to the command.
//
// Every call that converts releases the GIL while the library works: the
// input is then a buffer whose owner is held (bytes, or the UTF-8 form a str
// keeps), the output memory the module's own, and no Python object is
// touched until the GIL is taken again.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <mojiyose/mojiyose.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/arguments.h"

namespace {

PyObject* Error = nullptr;         // mojiyose.Error
PyObject* RefusedError = nullptr;  // mojiyose.RefusedError: neither Shift_JIS nor UTF-8
PyObject* OptionError = nullptr;   // mojiyose.OptionError: an option the command refuses

// What a refusal says the text is, by status.
const char* refused_reading(mojiyose_status s) {
  switch (s) {
    case MOJIYOSE_ERROR_UTF16:
      return "utf-16";
    case MOJIYOSE_ERROR_UTF32:
      return "utf-32";
    case MOJIYOSE_ERROR_EUC_JP:
      return "euc-jp";
    case MOJIYOSE_ERROR_BINARY:
      return "binary";
    default:
      return nullptr;
  }
}

// Raises the exception for `status` with the library's message, `prefix`
// before it; its `status` attribute is the library's value, and a refusal's
// `reading` what the text was found to be. Returns null.
PyObject* raise_status(mojiyose_status status, const std::string& prefix = "") {
  const char* reading = refused_reading(status);
  PyObject* type = reading != nullptr                  ? RefusedError
                   : status == MOJIYOSE_ERROR_MEMORY   ? PyExc_MemoryError
                   : status == MOJIYOSE_ERROR_KERNEL   ? OptionError
                   : status == MOJIYOSE_ERROR_ARGUMENT ? OptionError
                                                       : Error;
  const std::string message = prefix + mojiyose_status_string(status);
  PyObject* e = PyObject_CallFunction(type, "s", message.c_str());
  if (e == nullptr) return nullptr;
  PyObject* value = PyLong_FromLong(status);
  if (value == nullptr || PyObject_SetAttrString(e, "status", value) != 0) {
    Py_XDECREF(value);
    Py_DECREF(e);
    return nullptr;
  }
  Py_DECREF(value);
  if (reading != nullptr) {
    PyObject* r = PyUnicode_FromString(reading);
    if (r == nullptr || PyObject_SetAttrString(e, "reading", r) != 0) {
      Py_XDECREF(r);
      Py_DECREF(e);
      return nullptr;
    }
    Py_DECREF(r);
  }
  PyErr_SetObject(type, e);
  Py_DECREF(e);
  return nullptr;
}

const char* encoding_name(mojiyose_encoding e) {
  return e == MOJIYOSE_ENCODING_SHIFT_JIS ? "shift_jis"
         : e == MOJIYOSE_ENCODING_UTF8    ? "utf-8"
                                          : nullptr;
}

PyObject* encoding_object(mojiyose_encoding e) {
  const char* name = encoding_name(e);
  if (name == nullptr) Py_RETURN_NONE;
  return PyUnicode_FromString(name);
}

// ---------------------------------------------------------------- Options

// A converter's options, read once from the keywords and kept with the keep
// list they point to.
struct OptionsObject {
  PyObject_HEAD mojiyose_options options;
  std::string* keep;  // the bytes options.keep points to
  // A converter made with these options for bytes [0] and for str [1], kept
  // between calls of convert (making one costs more than converting a short
  // text); taken and given back under the GIL, so that each is used by one
  // thread at a time.
  mojiyose_converter* spare[2];
};

void options_dealloc(PyObject* self) {
  auto* o = reinterpret_cast<OptionsObject*>(self);
  mojiyose_converter_destroy(o->spare[0]);
  mojiyose_converter_destroy(o->spare[1]);
  delete o->keep;
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// A keyword's value, a str or None, as the bytes of an option's value.
bool option_value(PyObject* value, const char* name, std::string& out, bool& given) {
  given = false;
  if (value == Py_None) return true;
  if (!PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "%s must be a str or None", name);
    return false;
  }
  Py_ssize_t size = 0;
  const char* bytes = PyUnicode_AsUTF8AndSize(value, &size);
  if (bytes == nullptr) return false;
  if (std::memchr(bytes, '\0', static_cast<size_t>(size)) != nullptr) {
    PyErr_Format(OptionError, "%s holds a NUL character", name);
    return false;
  }
  out.assign(bytes, static_cast<size_t>(size));
  given = true;
  return true;
}

PyObject* options_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"encoding", "convert", "to_full", "to_half", "keep",
                                "eol",      "threads", "kernel",  nullptr};
  PyObject* values[6] = {Py_None, Py_None, Py_None, Py_None, Py_None, Py_None};
  unsigned long threads = 0;
  PyObject* kernel = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOOOkO", const_cast<char**>(names), &values[0],
                                   &values[1], &values[2], &values[3], &values[4], &values[5],
                                   &threads, &kernel)) {
    return nullptr;
  }
  // The command line the keywords stand for, in this order: --encoding,
  // --convert, --to-full, --to-half, --keep, --eol.
  static const char* options[] = {
      "--encoding=", "--convert=", "--to-full=", "--to-half=", "--keep=", "--eol="};
  std::vector<std::string> line{"mojiyose"};
  for (int i = 0; i < 6; ++i) {
    std::string value;
    bool given = false;
    if (!option_value(values[i], names[i], value, given)) return nullptr;
    // An empty keep list keeps nothing, as no --keep does.
    if (given && !(i == 4 && value.empty())) line.push_back(options[i] + value);
  }
  line.push_back("-");
  std::vector<const char*> argv;
  for (const std::string& a : line) argv.push_back(a.c_str());
  const mojiyose::Arguments a =
      mojiyose::parse_arguments(static_cast<int>(argv.size()), argv.data(), true);
  if (a.unknown) {
    PyErr_SetString(OptionError, a.wrong.c_str());
    return nullptr;
  }
  std::string kernel_name;
  bool kernel_given = false;
  if (!option_value(kernel, "kernel", kernel_name, kernel_given)) return nullptr;
  if (threads > 1024) {
    PyErr_SetString(OptionError, "threads must be at most 1024");
    return nullptr;
  }

  auto* self = reinterpret_cast<OptionsObject*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  self->keep = new (std::nothrow) std::string(a.keep_text + '\0' + kernel_name);
  if (self->keep == nullptr) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  mojiyose_options& o = self->options;
  mojiyose_options_init(&o);
  o.encoding = a.encoding;
  o.classes = a.classes;
  o.reversed = a.reversed;
  o.keep = self->keep->data();
  o.keep_size = a.keep_text.size();
  o.keep_encoding = MOJIYOSE_ENCODING_UTF8;
  o.dos_text = a.text_mode;
  o.kernel = kernel_given ? self->keep->data() + a.keep_text.size() + 1 : nullptr;
  o.threads = static_cast<unsigned>(threads);
  // A converter made now says whether the library takes these options.
  mojiyose_converter* c = nullptr;
  const mojiyose_status s = mojiyose_converter_create(&o, &c);
  mojiyose_converter_destroy(c);
  if (s != MOJIYOSE_OK) {
    Py_DECREF(self);
    return raise_status(s);
  }
  return reinterpret_cast<PyObject*>(self);
}

// The types, made as heap types when the module is imported.
PyTypeObject* OptionsType = nullptr;
PyTypeObject* ConverterType = nullptr;

bool is_options(PyObject* o) {
  return PyObject_TypeCheck(o, OptionsType);
}

const mojiyose_options* options_of(PyObject* o) {
  if (!is_options(o)) {
    PyErr_SetString(PyExc_TypeError, "expected mojiyose._mojiyose.Options");
    return nullptr;
  }
  return &reinterpret_cast<OptionsObject*>(o)->options;
}

// The options for a str's UTF-8 bytes: the reading is UTF-8.
mojiyose_options utf8_options(const mojiyose_options& o) {
  mojiyose_options u = o;
  u.encoding = MOJIYOSE_ENCODING_UTF8;
  return u;
}

// ---------------------------------------------------------------- converting

// A converter that frees itself.
struct ConverterDeleter {
  void operator()(mojiyose_converter* c) const { mojiyose_converter_destroy(c); }
};
using ConverterPtr = std::unique_ptr<mojiyose_converter, ConverterDeleter>;

// Output bytes, grown without being filled first (std::string would write
// every byte of the room it is given before the converter does).
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  Output(Output&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
  }
  ~Output() { std::free(data_); }
  // Room for `n` more bytes after size(); false where memory is short.
  bool reserve_more(size_t n) {
    if (n <= capacity_ - size_) return true;
    if (n > SIZE_MAX - size_) return false;
    size_t want = size_ + n;
    if (want < capacity_ + capacity_ / 2 && capacity_ + capacity_ / 2 > capacity_) {
      want = capacity_ + capacity_ / 2;
    }
    void* grown = std::realloc(data_, want);
    if (grown == nullptr) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = want;
    return true;
  }
  char* end() { return data_ + size_; }
  void grow(size_t n) { size_ += n; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Converts `n` bytes at `src` (the rest of the text when `last`) with `c`,
// appending the output to `out`, which grows as needed (no Python object, so
// that it runs without the GIL). Returns the library's status (OK or an
// error).
mojiyose_status convert_into(mojiyose_converter* c, const uint8_t* src, size_t n, bool last,
                             Output& out) {
  while (true) {
    const size_t bound = mojiyose_converter_output_bound(c, n);
    const size_t room = bound == SIZE_MAX ? n / 2 + 65536 : bound;
    if (!out.reserve_more(room)) return MOJIYOSE_ERROR_MEMORY;
    size_t read = 0;
    size_t written = 0;
    const mojiyose_status s = mojiyose_converter_convert(
        c, src, n, &read, reinterpret_cast<uint8_t*>(out.end()), room, &written, last ? 1 : 0);
    out.grow(written);
    if (s != MOJIYOSE_OUTPUT_FULL) return s;
    src += read;
    n -= read;
  }
}

// The bytes of a bytes-like object or the UTF-8 of a str, held by `view`
// (released by the caller) or by the str itself. `is_str` says which.
struct Input {
  Py_buffer view{};
  bool has_view = false;
  PyObject* utf8 = nullptr;  // the UTF-8 form of a str that is not ASCII, made for the call
  bool is_str = false;
  const uint8_t* data = nullptr;
  size_t size = 0;
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (has_view) PyBuffer_Release(&view);
    Py_XDECREF(utf8);
  }
};

bool get_input(PyObject* text, Input& in, bool allow_str = true) {
  if (PyUnicode_Check(text)) {
    if (!allow_str) {
      PyErr_SetString(PyExc_TypeError, "expected bytes, not str");
      return false;
    }
    in.is_str = true;
    // An ASCII str is its own UTF-8; any other is encoded for the call
    // (PyUnicode_AsUTF8AndSize would keep a copy in the caller's str).
    if (PyUnicode_IS_ASCII(text)) {
      in.data = static_cast<const uint8_t*>(PyUnicode_DATA(text));
      in.size = static_cast<size_t>(PyUnicode_GET_LENGTH(text));
      return true;
    }
    in.utf8 = PyUnicode_AsUTF8String(text);
    if (in.utf8 == nullptr) return false;
    in.data = reinterpret_cast<const uint8_t*>(PyBytes_AS_STRING(in.utf8));
    in.size = static_cast<size_t>(PyBytes_GET_SIZE(in.utf8));
    return true;
  }
  if (PyObject_GetBuffer(text, &in.view, PyBUF_SIMPLE) != 0) {
    PyErr_Format(PyExc_TypeError, "expected str or a bytes-like object, not %.100s",
                 Py_TYPE(text)->tp_name);
    return false;
  }
  in.has_view = true;
  in.data = static_cast<const uint8_t*>(in.view.buf);
  in.size = static_cast<size_t>(in.view.len);
  return true;
}

// The arguments (options, text) of a call on a whole text: the options object,
// the text, and the options the text is read by (in UTF-8 for a str). False,
// with the exception set, where either is not one.
bool options_and_text(PyObject* args, PyObject*& options_object, Input& in,
                      mojiyose_options& used) {
  PyObject* text = nullptr;
  if (!PyArg_ParseTuple(args, "OO", &options_object, &text)) return false;
  const mojiyose_options* o = options_of(options_object);
  if (o == nullptr) return false;
  if (!get_input(text, in)) return false;
  used = in.is_str ? utf8_options(*o) : *o;
  return true;
}

// The output as the type of the input: str for a str, bytes otherwise.
PyObject* output_object(const Output& out, bool is_str) {
  if (is_str)
    return PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), "strict");
  return PyBytes_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
}

// convert(options, text): a whole text, str or bytes-like.
PyObject* py_convert(PyObject*, PyObject* args) {
  PyObject* options_object = nullptr;
  Input in;
  mojiyose_options used{};
  if (!options_and_text(args, options_object, in, used)) return nullptr;
  auto* held = reinterpret_cast<OptionsObject*>(options_object);
  mojiyose_converter*& spare = held->spare[in.is_str ? 1 : 0];
  mojiyose_converter* c = spare;
  spare = nullptr;
  Output out;
  mojiyose_status s = MOJIYOSE_OK;
  Py_BEGIN_ALLOW_THREADS;
  if (c == nullptr) s = mojiyose_converter_create(&used, &c);
  if (s == MOJIYOSE_OK) {
    s = convert_into(c, in.data, in.size, true, out);
    mojiyose_converter_reset(c);
  }
  Py_END_ALLOW_THREADS;
  if (spare == nullptr) {
    spare = c;
  } else {
    mojiyose_converter_destroy(c);
  }
  if (s != MOJIYOSE_OK) return raise_status(s);
  return output_object(out, in.is_str);
}

// convert_many(options, texts, threads): a list of the texts converted one by
// one, each as a text of its own; all str or all bytes-like.
PyObject* py_convert_many(PyObject*, PyObject* args) {
  PyObject* options_object = nullptr;
  PyObject* texts = nullptr;
  unsigned long threads = 1;
  if (!PyArg_ParseTuple(args, "OOk", &options_object, &texts, &threads)) return nullptr;
  const mojiyose_options* o = options_of(options_object);
  if (o == nullptr) return nullptr;
  PyObject* seq = PySequence_Fast(texts, "texts must be iterable");
  if (seq == nullptr) return nullptr;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(seq);
  PyObject** items = PySequence_Fast_ITEMS(seq);
  // The inputs, read under the GIL; `seq` holds every item until the end.
  std::vector<Input> inputs(static_cast<size_t>(count));
  bool is_str = count > 0 && PyUnicode_Check(items[0]);
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (PyUnicode_Check(items[i]) != is_str) {
      Py_DECREF(seq);
      PyErr_Format(PyExc_TypeError, "texts must be all str or all bytes (item %zd)", i);
      return nullptr;
    }
    if (!get_input(items[i], inputs[static_cast<size_t>(i)])) {
      Py_DECREF(seq);
      return nullptr;
    }
  }
  const mojiyose_options used = is_str ? utf8_options(*o) : *o;
  size_t parts = threads == 0 ? std::thread::hardware_concurrency() : threads;
  if (parts == 0) parts = 1;
  if (parts > static_cast<size_t>(count)) parts = count > 0 ? static_cast<size_t>(count) : 1;
  // Each part converts a run of the texts into one string of its own; the
  // ends of the outputs say where each text's output ends.
  struct Part {
    size_t begin, end;
    Output out;
    std::vector<size_t> ends;
    mojiyose_status status = MOJIYOSE_OK;
    size_t failed = 0;  // the text whose status it is
  };
  std::vector<Part> part(parts);
  for (size_t p = 0; p < parts; ++p) {
    part[p].begin = static_cast<size_t>(count) * p / parts;
    part[p].end = static_cast<size_t>(count) * (p + 1) / parts;
  }
  auto run = [&](Part& pt) {
    mojiyose_converter* raw = nullptr;
    pt.status = mojiyose_converter_create(&used, &raw);
    ConverterPtr c(raw);
    if (pt.status != MOJIYOSE_OK) return;
    try {
      pt.ends.reserve(pt.end - pt.begin);
    } catch (const std::bad_alloc&) {
      pt.status = MOJIYOSE_ERROR_MEMORY;
      return;
    }
    for (size_t i = pt.begin; i < pt.end; ++i) {
      // Each text is a text of its own: nothing carries over from the last.
      mojiyose_converter_reset(c.get());
      pt.status = convert_into(c.get(), inputs[i].data, inputs[i].size, true, pt.out);
      if (pt.status != MOJIYOSE_OK) {
        pt.failed = i;
        return;
      }
      pt.ends.push_back(pt.out.size());
    }
  };
  bool started = true;
  Py_BEGIN_ALLOW_THREADS;
  std::vector<std::thread> workers;
  try {
    for (size_t p = 1; p < parts; ++p) workers.emplace_back(run, std::ref(part[p]));
  } catch (const std::system_error&) {
    started = false;
  }
  run(part[0]);
  for (std::thread& w : workers) w.join();
  Py_END_ALLOW_THREADS;
  if (!started) {
    Py_DECREF(seq);
    PyErr_SetString(PyExc_RuntimeError, "a thread could not be started");
    return nullptr;
  }
  for (const Part& pt : part) {
    if (pt.status != MOJIYOSE_OK) {
      Py_DECREF(seq);
      return raise_status(pt.status, "text " + std::to_string(pt.failed) + ": ");
    }
  }
  // The inputs' views are released with `inputs`; `seq` after them.
  PyObject* result = PyList_New(count);
  if (result != nullptr) {
    for (const Part& pt : part) {
      size_t from = 0;
      for (size_t i = pt.begin; i < pt.end; ++i) {
        const size_t to = pt.ends[i - pt.begin];
        PyObject* item = is_str ? PyUnicode_DecodeUTF8(pt.out.data() + from,
                                                       static_cast<Py_ssize_t>(to - from), "strict")
                                : PyBytes_FromStringAndSize(pt.out.data() + from,
                                                            static_cast<Py_ssize_t>(to - from));
        if (item == nullptr) {
          Py_CLEAR(result);
          break;
        }
        PyList_SET_ITEM(result, static_cast<Py_ssize_t>(i), item);
        from = to;
      }
      if (result == nullptr) break;
    }
  }
  inputs.clear();
  Py_DECREF(seq);
  return result;
}

// ---------------------------------------------------------------- finding

// A change as the finder's function records it in its part's report: the
// line, the column, the character's size, then its bytes.
struct ChangeRecord {
  uint64_t line;
  uint64_t column;
  uint64_t size;
};

void record_change(void*, const mojiyose_change* change, mojiyose_report* report) {
  const ChangeRecord r{change->line, change->column, change->character_size};
  // A report that cannot grow fails the call of mojiyose_finder_find under way.
  if (mojiyose_report_append(report, &r, sizeof r) == MOJIYOSE_OK) {
    mojiyose_report_append(report, change->character, change->character_size);
  }
}

struct FinderDeleter {
  void operator()(mojiyose_finder* f) const { mojiyose_finder_destroy(f); }
};

// find(options, text): the lines the conversion would change, as a list of
// (line, column, character) tuples; the character a str for a str, bytes in
// the text's encoding for bytes.
PyObject* py_find(PyObject*, PyObject* args) {
  PyObject* options_object = nullptr;
  Input in;
  mojiyose_options used{};
  if (!options_and_text(args, options_object, in, used)) return nullptr;
  std::string report;
  mojiyose_status s = MOJIYOSE_OK;
  Py_BEGIN_ALLOW_THREADS;
  mojiyose_finder* raw = nullptr;
  s = mojiyose_finder_create(&used, record_change, nullptr, &raw);
  std::unique_ptr<mojiyose_finder, FinderDeleter> f(raw);
  if (s == MOJIYOSE_OK) s = mojiyose_finder_find(f.get(), in.data, in.size, 1);
  if (s == MOJIYOSE_OK) {
    const mojiyose_span* spans = nullptr;
    size_t n = 0;
    s = mojiyose_finder_report(f.get(), &spans, &n);
    try {
      for (size_t i = 0; s == MOJIYOSE_OK && i < n; ++i) {
        report.append(static_cast<const char*>(spans[i].data), spans[i].size);
      }
    } catch (const std::bad_alloc&) {
      s = MOJIYOSE_ERROR_MEMORY;
    }
  }
  Py_END_ALLOW_THREADS;
  if (s != MOJIYOSE_OK) return raise_status(s);
  PyObject* result = PyList_New(0);
  if (result == nullptr) return nullptr;
  size_t at = 0;
  while (at + sizeof(ChangeRecord) <= report.size()) {
    ChangeRecord r;
    std::memcpy(&r, report.data() + at, sizeof r);
    at += sizeof r;
    const char* ch = report.data() + at;
    at += r.size;
    PyObject* character = in.is_str
                              ? PyUnicode_DecodeUTF8(ch, static_cast<Py_ssize_t>(r.size), "strict")
                              : PyBytes_FromStringAndSize(ch, static_cast<Py_ssize_t>(r.size));
    PyObject* item = character == nullptr
                         ? nullptr
                         : Py_BuildValue("(KKN)", static_cast<unsigned long long>(r.line),
                                         static_cast<unsigned long long>(r.column), character);
    if (item == nullptr || PyList_Append(result, item) != 0) {
      Py_XDECREF(item);
      Py_DECREF(result);
      return nullptr;
    }
    Py_DECREF(item);
  }
  return result;
}

// ---------------------------------------------------------------- Converter

// A streaming converter over bytes: fed chunks of any size, its output the
// same whatever the cuts. Used by one thread at a time (another that calls it
// while a call is under way gets RuntimeError, not a corrupted state).
struct ConverterObject {
  PyObject_HEAD mojiyose_converter* converter;
  bool busy;
};

void converter_dealloc(PyObject* self) {
  mojiyose_converter_destroy(reinterpret_cast<ConverterObject*>(self)->converter);
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* converter_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"options", nullptr};
  PyObject* options_object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char**>(names), &options_object)) {
    return nullptr;
  }
  const mojiyose_options* o = options_of(options_object);
  if (o == nullptr) return nullptr;
  auto* self = reinterpret_cast<ConverterObject*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  self->busy = false;
  const mojiyose_status s = mojiyose_converter_create(o, &self->converter);
  if (s != MOJIYOSE_OK) {
    Py_DECREF(self);
    return raise_status(s);
  }
  return reinterpret_cast<PyObject*>(self);
}

bool claim(ConverterObject* self) {
  if (self->busy) {
    PyErr_SetString(PyExc_RuntimeError, "the converter is in use by another thread");
    return false;
  }
  self->busy = true;
  return true;
}

PyObject* converter_feed(ConverterObject* self, PyObject* chunk, bool last) {
  Input in;
  if (chunk != nullptr && !get_input(chunk, in, false)) return nullptr;
  if (!claim(self)) return nullptr;
  Output out;
  mojiyose_status s = MOJIYOSE_OK;
  Py_BEGIN_ALLOW_THREADS;
  s = convert_into(self->converter, in.data, in.size, last, out);
  Py_END_ALLOW_THREADS;
  self->busy = false;
  if (s != MOJIYOSE_OK) return raise_status(s);
  return PyBytes_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
}

PyObject* converter_convert(PyObject* self, PyObject* chunk) {
  return converter_feed(reinterpret_cast<ConverterObject*>(self), chunk, false);
}

PyObject* converter_finish(PyObject* self, PyObject* args) {
  PyObject* chunk = nullptr;
  if (!PyArg_ParseTuple(args, "|O", &chunk)) return nullptr;
  return converter_feed(reinterpret_cast<ConverterObject*>(self), chunk, true);
}

PyObject* converter_reset(PyObject* self, PyObject*) {
  auto* c = reinterpret_cast<ConverterObject*>(self);
  if (!claim(c)) return nullptr;
  mojiyose_converter_reset(c->converter);
  c->busy = false;
  Py_RETURN_NONE;
}

PyObject* converter_encoding(PyObject* self, void*) {
  return encoding_object(
      mojiyose_converter_encoding(reinterpret_cast<ConverterObject*>(self)->converter));
}

PyObject* converter_pieces(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(
      mojiyose_converter_pieces(reinterpret_cast<ConverterObject*>(self)->converter));
}

PyObject* converter_ended(PyObject* self, void*) {
  return PyBool_FromLong(
      mojiyose_converter_ended(reinterpret_cast<ConverterObject*>(self)->converter));
}

PyObject* converter_kernel(PyObject* self, void*) {
  return PyUnicode_FromString(
      mojiyose_converter_kernel_name(reinterpret_cast<ConverterObject*>(self)->converter));
}

PyMethodDef converter_methods[] = {
    {"convert", converter_convert, METH_O,
     "convert(chunk) -> bytes: the next bytes of the text; returns the output they complete."},
    {"finish", converter_finish, METH_VARARGS,
     "finish([chunk]) -> bytes: the last bytes of the text (may be none); returns the rest of "
     "the output."},
    {"reset", converter_reset, METH_NOARGS, "reset(): starts a new text with the same options."},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef converter_getset[] = {
    {"encoding", converter_encoding, nullptr,
     "The reading decided: 'shift_jis', 'utf-8', or None while undecided.", nullptr},
    {"pieces", converter_pieces, nullptr, "The line pieces read so far.", nullptr},
    {"ended", converter_ended, nullptr, "Whether a Ctrl-Z has ended the text (DOS text).", nullptr},
    {"kernel", converter_kernel, nullptr, "The kernel the converter runs.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// ---------------------------------------------------------------- module

PyMethodDef module_methods[] = {
    {"convert", py_convert, METH_VARARGS, "convert(options, text) -> str | bytes"},
    {"convert_many", py_convert_many, METH_VARARGS,
     "convert_many(options, texts, threads) -> list"},
    {"find", py_find, METH_VARARGS, "find(options, text) -> list of (line, column, character)"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT,
                          "mojiyose._mojiyose",
                          "libmojiyose's converter and finder, linked in.",
                          -1,
                          module_methods,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

PyType_Slot options_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(options_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(options_dealloc)},
    {Py_tp_doc, const_cast<char*>("A converter's options, read as the command reads its own.")},
    {0, nullptr}};
PyType_Spec options_spec = {"mojiyose._mojiyose.Options", sizeof(OptionsObject), 0,
                            Py_TPFLAGS_DEFAULT, options_slots};

PyType_Slot converter_slots[] = {{Py_tp_new, reinterpret_cast<void*>(converter_new)},
                                 {Py_tp_dealloc, reinterpret_cast<void*>(converter_dealloc)},
                                 {Py_tp_methods, converter_methods},
                                 {Py_tp_getset, converter_getset},
                                 {Py_tp_doc, const_cast<char*>("A streaming converter of bytes.")},
                                 {0, nullptr}};
PyType_Spec converter_spec = {"mojiyose._mojiyose.Converter", sizeof(ConverterObject), 0,
                              Py_TPFLAGS_DEFAULT, converter_slots};

bool add_exception(PyObject* m, const char* name, PyObject* bases, PyObject*& out) {
  const std::string qualified = std::string("mojiyose.") + name;
  out = PyErr_NewException(qualified.c_str(), bases, nullptr);
  if (out == nullptr) return false;
  Py_INCREF(out);
  if (PyModule_AddObject(m, name, out) != 0) {
    Py_DECREF(out);
    return false;
  }
  return true;
}

}  // namespace

PyMODINIT_FUNC PyInit__mojiyose(void) {
  OptionsType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&options_spec));
  if (OptionsType == nullptr) return nullptr;
  ConverterType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&converter_spec));
  if (ConverterType == nullptr) return nullptr;

  PyObject* m = PyModule_Create(&module_def);
  if (m == nullptr) return nullptr;
  Py_INCREF(OptionsType);
  Py_INCREF(ConverterType);
  if (PyModule_AddObject(m, "Options", reinterpret_cast<PyObject*>(OptionsType)) != 0 ||
      PyModule_AddObject(m, "Converter", reinterpret_cast<PyObject*>(ConverterType)) != 0) {
    Py_DECREF(m);
    return nullptr;
  }
  if (!add_exception(m, "Error", nullptr, Error)) {
    Py_DECREF(m);
    return nullptr;
  }
  PyObject* bases = PyTuple_Pack(2, Error, PyExc_ValueError);
  if (bases == nullptr || !add_exception(m, "RefusedError", bases, RefusedError) ||
      !add_exception(m, "OptionError", bases, OptionError)) {
    Py_XDECREF(bases);
    Py_DECREF(m);
    return nullptr;
  }
  Py_DECREF(bases);
  if (PyModule_AddStringConstant(m, "library_version", mojiyose_version()) != 0) {
    Py_DECREF(m);
    return nullptr;
  }
  return m;
}
