#pragma once
// Round trip of registered classes through the text form of component
// streams: an object whose every stored published property (nested objects,
// string lists and collections included) differs from its default is written,
// read into a fresh object and compared with it.

#include <QString>

class QMetaObject;
class QObject;

namespace testsupport {

// Gives every writable, storable published property of obj a value other than
// the one it has, recursing into nested objects and filling string lists and
// collections (two items each). Setters that refuse a value are passed over.
void fillPublished(QObject *obj);

// The first difference between the stored published values of a and b, their
// collections and their children; empty when there is none. Coded values
// ("vx1:...") compare by the text they decode to, as each write codes anew.
QString publishedDifference(const QObject *a, const QObject *b);

// Writes a filled instance of cls, reads it back with the plain policy and
// compares: empty when they agree, else what differs or failed. Connection
// classes travel inside a TVandrelExplorerFile, as in connection files.
QString streamRoundTrip(const QMetaObject *cls);

} // namespace testsupport
