/*
 * Turns each found folder into JSON or plain text and gets the bytes to a descriptor. write sends
 * a folder at once or, when gathering, appends it to mBuffer, which goes out when it reaches
 * kBufferSize, when flushIfStale finds it has waited long enough, or at destruction. The first
 * errno stays in mError, and nothing is written after it.
 */
#include "ResultWriter.h"

#include "JsonText.h"

#include <unistd.h>

#include <cerrno>

int writeAll(int fd, QByteArrayView data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // A write may take only part: if 4 of 10 bytes went out, the next call starts at byte 4
        // and asks for 6.
        const ssize_t n = ::write(fd, data.data() + done, static_cast<std::size_t>(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

QByteArray ResultWriter::format(const FoundItem &item, Format format)
{
    QByteArray out;
    appendFormatted(out, item, format);
    return out;
}

void ResultWriter::appendFormatted(QByteArray &out, const FoundItem &item, Format format)
{
    const QByteArray path = item.folder.nativePath();
    if (format.json) {
        out += "{\"path\":";
        JsonText::appendBytes(out, path);
        out += ",\"names\":[";
        for (qsizetype i = 0; i < item.names.size(); ++i) {
            if (i > 0)
                out += ',';
            JsonText::appendBytes(out, item.names[i]);
        }
        out += "]}\n";
        return;
    }
    const char end = format.nullTerminated ? '\0' : '\n';
    out += path;
    out += end;
    if (format.names) {
        for (const QByteArray &name : item.names) {
            out += "  ";
            out += name;
            out += end;
        }
    }
}

bool ResultWriter::write(const FoundItem &item)
{
    if (mError != 0)
        return false;
    if (!mGather) {
        mError = writeAll(mFd, format(item, mFormat));
        return mError == 0;
    }
    if (mBuffer.isEmpty()) {
        mBuffer.reserve(kBufferSize);
        mOldest = std::chrono::steady_clock::now();
    }
    appendFormatted(mBuffer, item, mFormat);
    // The buffer may pass kBufferSize by part of the last folder; it goes out whole, so no folder
    // waits half written.
    return mBuffer.size() < kBufferSize || flush();
}

bool ResultWriter::flush()
{
    if (mError == 0 && !mBuffer.isEmpty())
        mError = writeAll(mFd, mBuffer);
    mBuffer.truncate(0); // keeps its memory for the next folders
    return mError == 0;
}

void ResultWriter::flushIfStale()
{
    if (!mBuffer.isEmpty() && std::chrono::steady_clock::now() - mOldest >= std::chrono::milliseconds(kMaxDelayMs))
        flush();
}
