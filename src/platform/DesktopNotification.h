#pragma once

#include <QString>

// A desktop notification through org.freedesktop.Notifications on the
// session bus. Sent without waiting for an answer: without a notification
// server nothing is shown, and nothing waits.
namespace DesktopNotification {

void show(const QString &summary, const QString &body);

} // namespace DesktopNotification
