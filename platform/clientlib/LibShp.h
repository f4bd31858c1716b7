/*
 * Makes each of shapelib's DBF functions a macro of the same name that calls it through
 * VDX_CLIENT_CALL on the LibShp library, so shapefil.h supplies only types and prototypes and the
 * library is looked up when a DBF call first runs. Each call site keeps its own resolved pointer;
 * until that pointer is resolved, the call can raise the Exception from TClientLibrary::Symbol
 * instead of calling anything.
 */
#pragma once
// shapelib's dBASE functions, loaded when first used (see ClientLibrary.h).
// Written by scripts/clientlib-names.sh: every function its headers declare.

#include <shapefil.h>

#include "clientlib/ClientLibrary.h"

// shapefil.h must come before these definitions, or its prototypes would be expanded by the
// macros. Only a name followed by parentheses is rewritten: taking an address such as &DBFClose
// names the real symbol, which the linker then has to find.
#define DBFAddField(...) VDX_CLIENT_CALL(LibShp, DBFAddField, __VA_ARGS__)
#define DBFAddNativeFieldType(...) VDX_CLIENT_CALL(LibShp, DBFAddNativeFieldType, __VA_ARGS__)
#define DBFAlterFieldDefn(...) VDX_CLIENT_CALL(LibShp, DBFAlterFieldDefn, __VA_ARGS__)
#define DBFCloneEmpty(...) VDX_CLIENT_CALL(LibShp, DBFCloneEmpty, __VA_ARGS__)
#define DBFClose(...) VDX_CLIENT_CALL(LibShp, DBFClose, __VA_ARGS__)
#define DBFCreate(...) VDX_CLIENT_CALL(LibShp, DBFCreate, __VA_ARGS__)
#define DBFCreateEx(...) VDX_CLIENT_CALL(LibShp, DBFCreateEx, __VA_ARGS__)
#define DBFCreateLL(...) VDX_CLIENT_CALL(LibShp, DBFCreateLL, __VA_ARGS__)
#define DBFDeleteField(...) VDX_CLIENT_CALL(LibShp, DBFDeleteField, __VA_ARGS__)
#define DBFGetCodePage(...) VDX_CLIENT_CALL(LibShp, DBFGetCodePage, __VA_ARGS__)
#define DBFGetFieldCount(...) VDX_CLIENT_CALL(LibShp, DBFGetFieldCount, __VA_ARGS__)
#define DBFGetFieldIndex(...) VDX_CLIENT_CALL(LibShp, DBFGetFieldIndex, __VA_ARGS__)
#define DBFGetFieldInfo(...) VDX_CLIENT_CALL(LibShp, DBFGetFieldInfo, __VA_ARGS__)
#define DBFGetNativeFieldType(...) VDX_CLIENT_CALL(LibShp, DBFGetNativeFieldType, __VA_ARGS__)
#define DBFGetRecordCount(...) VDX_CLIENT_CALL(LibShp, DBFGetRecordCount, __VA_ARGS__)
#define DBFIsAttributeNULL(...) VDX_CLIENT_CALL(LibShp, DBFIsAttributeNULL, __VA_ARGS__)
#define DBFIsRecordDeleted(...) VDX_CLIENT_CALL(LibShp, DBFIsRecordDeleted, __VA_ARGS__)
#define DBFMarkRecordDeleted(...) VDX_CLIENT_CALL(LibShp, DBFMarkRecordDeleted, __VA_ARGS__)
// A library that cannot be loaded surfaces here as a thrown Exception, not as the null handle
// DBFOpen itself returns for a file it cannot open.
#define DBFOpen(...) VDX_CLIENT_CALL(LibShp, DBFOpen, __VA_ARGS__)
#define DBFOpenLL(...) VDX_CLIENT_CALL(LibShp, DBFOpenLL, __VA_ARGS__)
#define DBFReadDoubleAttribute(...) VDX_CLIENT_CALL(LibShp, DBFReadDoubleAttribute, __VA_ARGS__)
#define DBFReadIntegerAttribute(...) VDX_CLIENT_CALL(LibShp, DBFReadIntegerAttribute, __VA_ARGS__)
#define DBFReadLogicalAttribute(...) VDX_CLIENT_CALL(LibShp, DBFReadLogicalAttribute, __VA_ARGS__)
#define DBFReadStringAttribute(...) VDX_CLIENT_CALL(LibShp, DBFReadStringAttribute, __VA_ARGS__)
#define DBFReadTuple(...) VDX_CLIENT_CALL(LibShp, DBFReadTuple, __VA_ARGS__)
#define DBFReorderFields(...) VDX_CLIENT_CALL(LibShp, DBFReorderFields, __VA_ARGS__)
#define DBFSetLastModifiedDate(...) VDX_CLIENT_CALL(LibShp, DBFSetLastModifiedDate, __VA_ARGS__)
#define DBFSetWriteEndOfFileChar(...) VDX_CLIENT_CALL(LibShp, DBFSetWriteEndOfFileChar, __VA_ARGS__)
#define DBFUpdateHeader(...) VDX_CLIENT_CALL(LibShp, DBFUpdateHeader, __VA_ARGS__)
#define DBFWriteAttributeDirectly(...) VDX_CLIENT_CALL(LibShp, DBFWriteAttributeDirectly, __VA_ARGS__)
#define DBFWriteDoubleAttribute(...) VDX_CLIENT_CALL(LibShp, DBFWriteDoubleAttribute, __VA_ARGS__)
#define DBFWriteIntegerAttribute(...) VDX_CLIENT_CALL(LibShp, DBFWriteIntegerAttribute, __VA_ARGS__)
#define DBFWriteLogicalAttribute(...) VDX_CLIENT_CALL(LibShp, DBFWriteLogicalAttribute, __VA_ARGS__)
#define DBFWriteNULLAttribute(...) VDX_CLIENT_CALL(LibShp, DBFWriteNULLAttribute, __VA_ARGS__)
#define DBFWriteStringAttribute(...) VDX_CLIENT_CALL(LibShp, DBFWriteStringAttribute, __VA_ARGS__)
#define DBFWriteTuple(...) VDX_CLIENT_CALL(LibShp, DBFWriteTuple, __VA_ARGS__)
