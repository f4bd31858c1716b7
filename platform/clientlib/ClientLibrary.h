#pragma once
// Client libraries of the database engines and file formats, loaded the first
// time one of their functions is called instead of when the program starts.
//
// Linking them all made every start map about forty more shared libraries
// (libpq alone brings TLS, Kerberos and LDAP) and resolve their symbols, a
// cost paid even when a session never talks to PostgreSQL or opens a
// workbook. A source file includes the library's header from this folder
// (LibPq.h, LibMariaDb.h, ...) instead of the library's own header: each of
// the library's functions is then a macro of the same name that calls the
// function through a pointer looked up once per call site.
//
// The library is opened by its soname, the same file the Qt driver plugins
// link, so a connection handle the driver made is handled by the very code
// that made it. When the library cannot be loaded, the call raises an
// Exception naming the library (nothing has been called yet).

#include <mutex>

class TClientLibrary {
public:
    TClientLibrary(const char *title, const char *soname);
    TClientLibrary(const TClientLibrary &) = delete;
    TClientLibrary &operator=(const TClientLibrary &) = delete;

    // The address of a function of the library; loads the library the first
    // time. Raises when the library or the function is missing.
    void *Symbol(const char *name);
    // The file name the library is loaded by.
    const char *Soname() const { return m_soname; }

private:
    const char *m_title;
    const char *m_soname;
    std::mutex m_mutex;
    void *m_handle = nullptr;
};

TClientLibrary &LibPq();
TClientLibrary &LibMariaDb();
TClientLibrary &LibFbClient();
TClientLibrary &LibZip();
TClientLibrary &LibParadox();
TClientLibrary &LibXml2();

// Calls the library function `name` with the given arguments. The lambda's
// static keeps the pointer per call site; decltype names the function's type
// without referring to its symbol, so nothing is left for the linker.
#define VDX_CLIENT_CALL(library, name, ...)                                                          \
    ([] {                                                                                            \
        static const auto function = reinterpret_cast<decltype(&::name)>(library().Symbol(#name));   \
        return function;                                                                             \
    }()(__VA_ARGS__))
