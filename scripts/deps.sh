#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: packages already
# present are left alone, and the package lists are refreshed only when something
# is missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config ccache
  # Qt 6 and QScintilla
  qt6-base-dev qt6-base-private-dev libgl-dev
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-mysql libqt6sql6-odbc libqt6sql6-ibase
  libqscintilla2-qt6-dev qt6-image-formats-plugins
  # string coding
  libsodium-dev
  # XML files read as tables (libxml2's SAX parser)
  libxml2-dev
  # query results read through each engine's own client library (and
  # PostgreSQL COPY for imports, on the connection's own libpq handle;
  # MariaDB: the state of a session, one statement per query)
  libsqlite3-dev libpq-dev libmariadb-dev firebird-dev
  # database engines and tools for tests and benchmarks
  sqlite3 postgresql mariadb-server mariadb-client
  # peak memory of benchmarks (/usr/bin/time -v)
  time
  # XML benchmark reference (xmllint); workbook benchmark reference (openpyxl)
  libxml2-utils python3-openpyxl
  firebird3.0-server-core firebird3.0-utils libfbclient2
  unixodbc-dev unixodbc tdsodbc libsqliteodbc
  # exports read back in the tests: Excel files (freexl), XML (xmllint)
  libfreexl-dev libxml2-utils python3
  # Excel and Access files (.xlsx unzipped by libzip, .xlsx written in the
  # tests), Paradox and dBASE tables
  libzip-dev libxlsxwriter-dev mdbtools-dev odbc-mdbtools pxlib-dev libshp-dev
  # dBASE tables written and read back by other programs in the tests
  # (GDAL's ogr2ogr: tables in the code pages its .cpg files name)
  shapelib python3-dbf gdal-bin
  # certificates of the loopback HTTPS server in the version-check tests
  openssl
  # fonts, screenshots, PDF checks
  fonts-liberation2 fonts-dejavu-core xvfb poppler-utils
  # deflated PDF streams of the PDF writer for recorded pages
  zlib1g-dev
  # the de_DE locale made below
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale whose short date has a two-digit year (dd.MM.yy): scripts/test.sh
# runs the date tests under it once more.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  $SUDO localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
