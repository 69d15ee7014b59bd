#pragma once

#include <QByteArray>

#include <functional>

// The system log (syslog), with a seam that lets tests collect the lines
// instead.
namespace SystemLog {

// Writes one line at warning level.
void write(const QByteArray &line);

using Sink = std::function<void(const QByteArray &line)>;

// Sends every later line to sink instead of the system log; an empty sink
// restores the system log. Returns the sink it replaces.
Sink setSink(Sink sink);

} // namespace SystemLog
