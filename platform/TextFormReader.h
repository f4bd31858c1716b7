#pragma once
// Reads the text form of component streams into an existing object tree.
//
// The whole text is checked before anything is applied, so a syntax error
// (EParserError, "... on line %d") leaves the objects exactly as they were.
// Then the properties are applied in text order through the properties'
// setters (a setter may rely on an earlier property), child objects are
// created by class name through the class registry, owned by the root, and
// read like the root. Errors while applying ("Property %s does not exist",
// "Invalid property path", "Invalid property value", "Class %s not found", or
// a setter's own message) go to the Error hook: when it answers handled, the
// property or the whole child object is skipped and reading goes on;
// otherwise the error is raised (the children created by this read are then
// deleted again). At the end every component read is told Loaded().

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>

#include "Exceptions.h"

class TComponent;

VDX_EXCEPTION_CLASS(EReadError, Exception)

class TReader {
public:
    TReader();
    virtual ~TReader();
    TReader(const TReader &) = delete;
    TReader &operator=(const TReader &) = delete;

    // Reads text into root; the class named on the root's object line is not
    // checked: root keeps its own class.
    void ReadRootComponent(TComponent *root, QStringView text);
    // The same for a text file in any encoding decodeTextFile reads; UTF-8
    // is read from the bytes as they stand. The file is read in pieces and
    // never held whole: once to check it, and again from the same open
    // handle to apply it. seen, when given, receives the bytes of the pass
    // that applies, in order (a digest of exactly what was read). A file
    // that another process rewrites between the passes can fail the second
    // one after part of it was applied. Raises EFileError when the file
    // cannot be read.
    void ReadRootComponentFromFile(TComponent *root, const QString &path,
                                   const std::function<void(QByteArrayView)> &seen = {});

protected:
    // The error hook: answers true when the error is handled. The plain
    // reader handles nothing.
    virtual bool Error(const QString &message);

private:
    friend class TextFormApplier;
    template <class Parse>
    void read(TComponent *root, Parse parse);
};
