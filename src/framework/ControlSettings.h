#pragma once

#include "Timer.h"

#include <QRect>

#include <cstddef>

// The declared settings of one control of a window, applied when the window
// is built. A window keeps a table of these in creation order.
enum class ControlKind { HierarchicalListBox, Thread, Timer, Label, BusyIndicator, PushButton, CheckBox };

namespace Anchor {
enum : unsigned { Left = 1, Top = 2, Right = 4, Bottom = 8 };
} // namespace Anchor

struct ControlSettings
{
    const char *name;
    ControlKind kind;
    // Position and size in the content area, as designed; empty for the
    // controls that are not seen (threads and timers).
    QRect geometry{};
    unsigned anchors = Anchor::Left | Anchor::Top;
    int tabOrder = -1;
    bool inFocusChain = true;
    bool enabled = true;
    bool visible = true;
    // Font size in the design's points, the unit of the geometry too: one
    // point is one device-independent pixel, so text keeps its proportion to
    // the controls. 0 keeps the system's default size.
    int fontPoints = 0;

    // Push buttons.
    bool defaultButton = false;
    // Check boxes.
    bool checked = false;
    // Fixed, untranslated caption (check boxes, labels).
    const char *caption = nullptr;
    // Labels.
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool selectable = false;
    bool multiline = false;
    bool underline = false;
    // List boxes.
    int columnCount = 1;
    const char *columnWidths = "";
    bool multipleSelection = false;
    // The column whose text Copy takes from each selected row; -1: all.
    int copyColumn = -1;
    // Timers.
    Timer::Mode timerMode = Timer::Off;
    int period = 0;
    // Threads: priority, and stack size in bytes (0: the framework's default).
    int priority = 5;
    std::size_t stackSize = 0;
};
