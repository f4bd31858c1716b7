// A library that tells when it is loaded: its constructor writes the file
// that VDX_ODBC_MARKER names. The ODBC tests offer it to the driver manager
// through values of a connection and check that it is never loaded.
#include <cstdio>
#include <cstdlib>

namespace {
__attribute__((constructor)) void markLoaded()
{
    const char *path = std::getenv("VDX_ODBC_MARKER");
    if (!path) return;
    if (FILE *f = std::fopen(path, "w")) {
        std::fputs("loaded\n", f);
        std::fclose(f);
    }
}
} // namespace
