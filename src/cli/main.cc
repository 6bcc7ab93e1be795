#include "cli/run.h"

#ifdef _WIN32

#include <string>
#include <vector>

#include "platform/utf16.h"

// Windows holds the command line in UTF-16. The narrow argv is it in the ANSI
// code page, where a character the code page lacks becomes a look-alike or
// '?' (under code page 932 "café.txt" arrives as "cafe.txt", another file's
// name): so the wide arguments are taken (linked with -municode), held in
// UTF-8, and turned back into UTF-16 for every file call.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int k = 0; k < argc; ++k) args.push_back(mojiyose::platform::wide_to_utf8(argv[k]));
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  pointers.push_back(nullptr);
  return mojiyose::run(argc, pointers.data());
}

#else

int main(int argc, char** argv) {
  return mojiyose::run(argc, argv);
}

#endif
