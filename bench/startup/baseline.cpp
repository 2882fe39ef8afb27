#include <openssl/evp.h>
#include <taglib/tstring.h>
#include <uriparser/Uri.h>
#include <utf8proc.h>

#include <cstdio>

int main(int argc, char** argv) {
  // Touch each library only when asked, so the run measures loading alone.
  if (argc > 1) {
    UriUriA uri;
    const char* err = nullptr;
    uriParseSingleUriA(&uri, argv[1], &err);
    uriFreeUriMembersA(&uri);
    std::printf("%d %s %p\n", utf8proc_tolower('A'), TagLib::String(argv[1]).toCString(),
                static_cast<const void*>(EVP_sha256()));
  }
  return 0;
}
