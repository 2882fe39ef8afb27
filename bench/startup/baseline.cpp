#include <uriparser/Uri.h>
#include <utf8proc.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  // Touch each library only when asked, so the run measures loading alone.
  if (argc > 1) {
    UriUriA uri;
    const char* err = nullptr;
    uriParseSingleUriA(&uri, argv[1], &err);
    uriFreeUriMembersA(&uri);
    std::printf("%d %s\n", utf8proc_tolower('A'), std::string(argv[1]).c_str());
  }
  return 0;
}
