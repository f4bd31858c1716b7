/*
 * Makes each FreeXL function a macro of the same name that calls it through VDX_CLIENT_CALL, so
 * every call site looks the function up in the LibFreeXL library on its first call and keeps the
 * address after.
 */
#pragma once
// FreeXL, the .xls reader, loaded when first used (see ClientLibrary.h).
// Written by scripts/clientlib-names.sh: every function its headers declare.

#include <freexl.h>

#include "clientlib/ClientLibrary.h"

// freexl.h is included above so the decltype in VDX_CLIENT_CALL sees the real prototypes; defined
// before it, these macros would rewrite the header's own declarations.
#define freexl_close(...) VDX_CLIENT_CALL(LibFreeXL, freexl_close, __VA_ARGS__)
#define freexl_get_FAT_entry(...) VDX_CLIENT_CALL(LibFreeXL, freexl_get_FAT_entry, __VA_ARGS__)
#define freexl_get_SST_string(...) VDX_CLIENT_CALL(LibFreeXL, freexl_get_SST_string, __VA_ARGS__)
#define freexl_get_active_worksheet(...) VDX_CLIENT_CALL(LibFreeXL, freexl_get_active_worksheet, __VA_ARGS__)
#define freexl_get_cell_value(...) VDX_CLIENT_CALL(LibFreeXL, freexl_get_cell_value, __VA_ARGS__)
#define freexl_get_info(...) VDX_CLIENT_CALL(LibFreeXL, freexl_get_info, __VA_ARGS__)
#define freexl_get_worksheet_name(...) VDX_CLIENT_CALL(LibFreeXL, freexl_get_worksheet_name, __VA_ARGS__)
#define freexl_open(...) VDX_CLIENT_CALL(LibFreeXL, freexl_open, __VA_ARGS__)
#define freexl_open_info(...) VDX_CLIENT_CALL(LibFreeXL, freexl_open_info, __VA_ARGS__)
#define freexl_select_active_worksheet(...) VDX_CLIENT_CALL(LibFreeXL, freexl_select_active_worksheet, __VA_ARGS__)
#define freexl_version(...) VDX_CLIENT_CALL(LibFreeXL, freexl_version, __VA_ARGS__)
#define freexl_worksheet_dimensions(...) VDX_CLIENT_CALL(LibFreeXL, freexl_worksheet_dimensions, __VA_ARGS__)
