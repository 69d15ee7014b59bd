/*
 * Builds the single About window and keeps it reachable while it lives. The first instance() call
 * makes and opens the window; later calls return the same object. Label positions and fixed
 * captions come from a table, translated texts are set as the labels are made, and the version
 * number is appended in the open event.
 */
#include "AboutWin.h"

#include "App.h"
#include "MenuBar1.h"
#include "Tr.h"

#include <QPointer>

namespace {

// Does not own the window: QPointer turns null when Qt destroys it, so the next instance() call
// builds a fresh one.
QPointer<AboutWin> gAboutWin;

constexpr unsigned kAnchors = Anchor::Left | Anchor::Top | Anchor::Right;
constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

constexpr char kWebAddress[] = "www.kellvane.example";

// _CreateControls0 picks entries by index, so their order matters. Labels keep equal side margins
// in the 332-wide content: 35 + 262 = 297, which leaves 35 on the right.
const QList<ControlSettings> kLabels = {
    {.name = "Label1", .kind = ControlKind::Label, .geometry = {35, 119, 262, 20}, .anchors = kAnchors,
     .fontPoints = 11, .alignment = kCentred},
    {.name = "Label2", .kind = ControlKind::Label, .geometry = {35, 141, 262, 20}, .anchors = kAnchors,
     .fontPoints = 11, .caption = kWebAddress, .alignment = kCentred},
    {.name = "Label3", .kind = ControlKind::Label, .geometry = {35, 14, 262, 20}, .anchors = kAnchors,
     .fontPoints = 11, .alignment = kCentred, .underline = true},
    {.name = "Label4", .kind = ControlKind::Label, .geometry = {35, 46, 262, 29}, .anchors = kAnchors,
     .fontPoints = 11, .alignment = kCentred, .multiline = true},
    {.name = "versionLbl", .kind = ControlKind::Label, .geometry = {35, 88, 262, 20}, .anchors = kAnchors,
     .fontPoints = 11, .caption = "Version ", .alignment = kCentred},
};

} // namespace

AboutWin::AboutWin()
{
    setAttribute(Qt::WA_DeleteOnClose);
}

AboutWin &AboutWin::instance()
{
    if (!gAboutWin) {
        // Stored before open(), so existing() already finds the window while it is opening.
        gAboutWin = new AboutWin;
        gAboutWin->open();
    }
    return *gAboutWin;
}

AboutWin *AboutWin::existing()
{
    return gAboutWin;
}

void AboutWin::Layout()
{
    setWindowTitle(Tr::About);
    // No menu bar of its own: the application's menu shortcuts still work
    // here.
    MenuBar1::instance().attachShortcutsTo(this);
    setCloseAndMinimizeButtonsOnly();
    setContentSize({332, 181});
    setResizable(false);
}

void AboutWin::CreateControls()
{
    _CreateControls0();
}

void AboutWin::_CreateControls0()
{
    const auto make = [this](const ControlSettings &settings, const LocalizedText *text) {
        auto *label = static_cast<Label *>(addControl(settings));
        if (text)
            label->setText(*text);
        applySettings(label, settings);
        return label;
    };
    mLabel1 = make(kLabels.at(0), &Tr::By_Kellvane);
    mLabel2 = make(kLabels.at(1), nullptr);
    mLabel3 = make(kLabels.at(2), &Tr::Brindlewick_2);
    mLabel4 = make(kLabels.at(3), &Tr::Finds_folders_that_are_e);
    mVersionLbl = make(kLabels.at(4), nullptr);
}

void AboutWin::AddMenuHandlers()
{
    addMenuHandler(QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
}

void AboutWin::Event_Open()
{
    // Extends the caption in place, "Version " becoming "Version 1.3.1"; a second run on the same
    // window would add the number again.
    mVersionLbl->setText(mVersionLbl->text() + App::instance().version().shortVersion);
}

bool AboutWin::_FileClose_Action()
{
    close();
    return true;
}
