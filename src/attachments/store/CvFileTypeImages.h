#pragma once

#include <QString>

// The images of the attachment list's IconIndex column, kept by whoever shows the list: the store
// asks once per file type and remembers the answer.
class TCvFileTypeImages
{
public:
    virtual ~TCvFileTypeImages() = default;
    // Adds the image of the file name's type and returns its index, or returns 0, the generic
    // file, when the type has no image of its own.
    virtual int AddImageFor(const QString& fileName) = 0;
};
