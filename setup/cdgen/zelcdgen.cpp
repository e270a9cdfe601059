// zelcdgen: writes a CD from a description file.
//   zelcdgen DESCRIPTION OUTDIR [NAME=VALUE]...
// ${NAME} in the description is replaced by VALUE first.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "setup/cdgen/cdgen.h"

// Substitution works on the raw text before parsing, so a value can supply any part of the
// description, even whole lines. Exit status is 2 for bad arguments and 1 when reading, parsing or
// writing fails.
int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: zelcdgen DESCRIPTION OUTDIR [NAME=VALUE]...\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "zelcdgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), {});
  for (int i = 3; i < argc; i++) {
    const std::string pair = argv[i];
    // The first '=' splits the pair, so A=b=c gives ${A} the value b=c.
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) {
      fprintf(stderr, "zelcdgen: %s is not NAME=VALUE\n", argv[i]);
      return 2;
    }
    const std::string key = "${" + pair.substr(0, eq) + "}";
    // Pairs apply in argument order over the whole text, so a later pair also fills names brought
    // in by an earlier value.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), pair.substr(eq + 1));
    }
  }
  CdGenDesc desc;
  std::string error;
  if (!cdgen_parse(text, &desc, &error)) {
    fprintf(stderr, "zelcdgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!cdgen_write(desc, argv[2], &error)) {
    fprintf(stderr, "zelcdgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
