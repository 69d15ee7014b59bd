#pragma once

#include "FoundItem.h"

#include <QByteArray>

#include <chrono>

// Writes found folders to a file descriptor. On a terminal each folder is
// written at once. Anywhere else (a file, a pipe) folders are gathered into
// writes of up to 64 KiB, one system call for hundreds of them; the search
// calls flushIfStale as it goes, so that a reader never waits longer than
// kMaxDelayMs for a folder already found.
class ResultWriter
{
public:
    struct Format
    {
        bool names = false;
        bool json = false;
        bool nullTerminated = false;
    };

    static constexpr qsizetype kBufferSize = 64 * 1024;
    static constexpr int kMaxDelayMs = 50;

    ResultWriter(int fd, Format format, bool gather = false) : mFd(fd), mFormat(format), mGather(gather) {}
    ~ResultWriter() { flush(); }
    ResultWriter(const ResultWriter &) = delete;
    ResultWriter &operator=(const ResultWriter &) = delete;

    // The bytes written for one folder.
    [[nodiscard]] static QByteArray format(const FoundItem &item, Format format);
    // The same bytes, appended to out.
    static void appendFormatted(QByteArray &out, const FoundItem &item, Format format);

    // Writes one folder. False once the reader has gone (a closed pipe) or
    // the output failed; nothing more is written after that.
    bool write(const FoundItem &item);
    // Writes out what is gathered. False once the output failed.
    bool flush();
    // Writes out what is gathered when the oldest of it waited kMaxDelayMs.
    void flushIfStale();
    [[nodiscard]] bool failed() const { return mError != 0; }
    [[nodiscard]] int error() const { return mError; }
    [[nodiscard]] Format formatUsed() const { return mFormat; }

private:
    int mFd;
    Format mFormat;
    bool mGather;
    int mError = 0;
    QByteArray mBuffer;
    std::chrono::steady_clock::time_point mOldest; // when mBuffer got its first folder
};

// Writes all of data to fd, retrying short writes. Returns 0 or errno.
[[nodiscard]] int writeAll(int fd, QByteArrayView data);
