#pragma once

#include "FoundItem.h"

#include <QByteArray>

// Writes found folders to a file descriptor, one flushed write per folder, so
// that a reader sees each result at once.
class ResultWriter
{
public:
    struct Format
    {
        bool names = false;
        bool json = false;
        bool nullTerminated = false;
    };

    ResultWriter(int fd, Format format) : mFd(fd), mFormat(format) {}

    // The bytes written for one folder.
    [[nodiscard]] static QByteArray format(const FoundItem &item, Format format);

    // Writes one folder. False once the reader has gone (a closed pipe) or
    // the output failed; nothing more is written after that.
    bool write(const FoundItem &item);
    [[nodiscard]] bool failed() const { return mError != 0; }
    [[nodiscard]] int error() const { return mError; }
    [[nodiscard]] Format formatUsed() const { return mFormat; }

private:
    int mFd;
    Format mFormat;
    int mError = 0;
};

// Writes all of data to fd, retrying short writes. Returns 0 or errno.
[[nodiscard]] int writeAll(int fd, QByteArrayView data);
