// Converts the file INPUT and writes the result to standard output, through
// the C++ interface: once whole (mojiyose::convert_buffer) and once streamed
// in pieces of 1000 bytes (Converter::convert_append), and checks that the two
// give the same bytes, as the library guarantees:
//   convert INPUT > OUTPUT
// Built against the installed libmojiyose-dev by .ci/package.
#include <cstdio>
#include <mojiyose/mojiyose.hpp>
#include <string>
#include <string_view>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s INPUT\n", argv[0]);
    return 2;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the bytes as they are, no CR added
#endif
  std::FILE* input = std::fopen(argv[1], "rb");
  if (input == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::string text;
  char buffer[65536];
  std::size_t size;
  while ((size = std::fread(buffer, 1, sizeof buffer, input)) > 0) text.append(buffer, size);
  const bool read_failed = std::ferror(input) != 0;
  std::fclose(input);
  if (read_failed) {
    std::perror(argv[1]);
    return 1;
  }

  const mojiyose::Converted whole = mojiyose::convert_buffer(text);
  if (whole.status != mojiyose::Status::ok) {
    std::fprintf(stderr, "convert_buffer: %s\n", mojiyose::to_string(whole.status));
    return 1;
  }

  mojiyose::Converter converter;
  if (!converter) {
    std::fprintf(stderr, "Converter: %s\n", mojiyose::to_string(converter.status()));
    return 1;
  }
  std::string streamed;
  const std::string_view rest(text);
  std::size_t done = 0;
  do {
    const std::string_view piece = rest.substr(done, 1000);
    done += piece.size();
    const mojiyose::Status status =
        converter.convert_append(piece, streamed, /*last=*/done == text.size());
    if (status != mojiyose::Status::ok) {
      std::fprintf(stderr, "convert_append: %s\n", mojiyose::to_string(status));
      return 1;
    }
  } while (done < text.size());
  if (streamed != whole.text) {
    std::fprintf(stderr, "the text streamed converts to other bytes than the text whole\n");
    return 1;
  }

  if (std::fwrite(whole.text.data(), 1, whole.text.size(), stdout) != whole.text.size() ||
      std::fflush(stdout) != 0) {
    std::perror("standard output");
    return 1;
  }
  return 0;
}
