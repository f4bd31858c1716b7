#!/usr/bin/env bash
# Writes platform/clientlib/<Name>.h: one macro per function that the
# library's headers declare, the installed library exports and whose name has
# the library's prefix (libxml2 also exports SAX callbacks named "characters"
# and the like, which must stay free for our own code), so that every
# call goes through ClientLibrary.h and the library is loaded when first used.
# Rerun it when a client library's API grows:
#   scripts/clientlib-names.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
libdir=$(gcc -print-multiarch 2>/dev/null | sed 's|^|/usr/lib/|')
[ -d "$libdir" ] || libdir=/usr/lib

write() { # Name, title, library file, name prefixes (a regular expression), cflags, headers...
  local name=$1 title=$2 lib=$3 prefix=$4 cflags=$5
  shift 5
  local out=$root/platform/clientlib/$name.h includes="" tokens functions cxx
  for h in "$@"; do includes+="#include <$h>"$'\n'; done
  cxx=$includes
  # pxlib declares its functions without C linkage guards.
  [ "$name" = LibParadox ] && cxx="// pxlib declares its functions without C linkage guards."$'\n'"extern \"C\" {"$'\n'"$includes}"$'\n'
  # shellcheck disable=SC2086
  tokens=$(printf '%s' "$includes" | gcc -E $cflags -x c - | tr -c 'A-Za-z0-9_' '\n' | sort -u)
  functions=$(nm -D --defined-only "$libdir/$lib" | awk '$2 == "T" { sub(/@.*/, "", $3); print $3 }' | sort -u)
  {
    echo "#pragma once"
    echo "// $title, loaded when first used (see ClientLibrary.h)."
    echo "// Written by scripts/clientlib-names.sh: every function its headers declare."
    echo
    printf '%s' "$cxx"
    echo
    echo '#include "clientlib/ClientLibrary.h"'
    echo
    comm -12 <(echo "$tokens") <(echo "$functions") | grep -E "^($prefix)" |
      awk -v n="$name" '{ printf "#define %s(...) VDX_CLIENT_CALL(%s, %s, __VA_ARGS__)\n", $1, n, $1 }'
  } >"$out"
}

write LibPq "The PostgreSQL client library" libpq.so "PQ|lo_|pg_" "-I/usr/include/postgresql" libpq-fe.h
write LibMariaDb "The MariaDB client library" libmariadb.so "mysql_|mariadb_" "-I/usr/include/mariadb" mysql.h errmsg.h
write LibFbClient "The Firebird client library" libfbclient.so "isc_|fb_" "" ibase.h
write LibZip "libzip" libzip.so "zip_" "" zip.h
write LibParadox "pxlib, the Paradox table library" libpx.so "PX_" "" paradox.h
write LibXml2 "libxml2" libxml2.so "xml|html" "-I/usr/include/libxml2" libxml/SAX2.h libxml/entities.h libxml/parser.h \
  libxml/parserInternals.h libxml/xmlerror.h
