#include "clientlib/ClientLibrary.h"

#include <dlfcn.h>

#include "Exceptions.h"

TClientLibrary::TClientLibrary(const char *title, const char *soname) : m_title(title), m_soname(soname) {}

void *TClientLibrary::Symbol(const char *name)
{
    {
        // A failed load leaves no handle, so the next call tries again.
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_handle) {
            m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
            if (!m_handle) {
                const char *error = dlerror();
                throw Exception(QStringLiteral("%1 (%2) could not be loaded: %3")
                                    .arg(QLatin1String(m_title), QLatin1String(m_soname),
                                         QString::fromLocal8Bit(error ? error : "")));
            }
        }
    }
    // dlsym on the library's own handle: a symbol of the same name elsewhere
    // in the process is never taken instead.
    if (void *address = dlsym(m_handle, name)) return address;
    throw Exception(QStringLiteral("%1 (%2) has no function %3.")
                        .arg(QLatin1String(m_title), QLatin1String(m_soname), QLatin1String(name)));
}

// The sonames come from the build (the libraries the headers belong to).
#define VDX_DEFINE_CLIENT_LIBRARY(Function, title, soname)                                          \
    TClientLibrary &Function()                                                                        \
    {                                                                                                 \
        static TClientLibrary library(title, soname);                                                 \
        return library;                                                                               \
    }

VDX_DEFINE_CLIENT_LIBRARY(LibPq, "The PostgreSQL client library", VDX_SONAME_LIBPQ)
VDX_DEFINE_CLIENT_LIBRARY(LibMariaDb, "The MariaDB client library", VDX_SONAME_LIBMARIADB)
VDX_DEFINE_CLIENT_LIBRARY(LibFbClient, "The Firebird client library", VDX_SONAME_LIBFBCLIENT)
VDX_DEFINE_CLIENT_LIBRARY(LibZip, "libzip", VDX_SONAME_LIBZIP)
VDX_DEFINE_CLIENT_LIBRARY(LibParadox, "pxlib", VDX_SONAME_LIBPX)
VDX_DEFINE_CLIENT_LIBRARY(LibXml2, "libxml2", VDX_SONAME_LIBXML2)
