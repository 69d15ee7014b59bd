/*
 * Checks how MainWindow::ShowMessageDialog turns its icon keyword and captions into a QMessageBox,
 * and which number it returns: 1 for the action button, 2 for Cancel, 3 for the alternate, 0 when
 * closed with no button. The call returns only once the alert is closed, so each test first hands
 * its checks to whenAlertShows, whose timer runs them inside the alert's event loop, and compares
 * the result afterwards. The last test shows no dialog and reads the string table under a German
 * translator.
 */
#include "MainWindow.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include "Tr.h"

namespace {

// The alternate button: the one that is neither OK nor Cancel.
QAbstractButton *alternateOf(QMessageBox *box)
{
    // Without a Cancel button, box->button(Cancel) is null and equals no listed button, so the
    // test still holds.
    for (QAbstractButton *button : box->buttons())
        if (button != box->button(QMessageBox::Ok) && button != box->button(QMessageBox::Cancel))
            return button;
    return nullptr;
}

} // namespace

class TestMessageDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its _data slot by name: rename both together.
    void captionsIconsAndResult_data();
    void captionsIconsAndResult();
    void modality_data();
    void modality();
    void onlyTheActionButtonActs_data();
    void onlyTheActionButtonActs();
    void dialogTextsAreTranslated();
};

void TestMessageDialog::captionsIconsAndResult_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("alt");
    // An int here, so the check casts box->icon() to int too.
    QTest::addColumn<int>("expectedIcon");
    // Captions as shown; empty: no such button.
    QTest::addColumn<QStringList>("shown");
    // The button to press: "action", "cancel", "alt", or "none" (closed
    // without a button).
    QTest::addColumn<QString>("press");
    QTest::addColumn<qint64>("result");

    // Decodes UTF-8, which the row with a character beyond ASCII needs.
    const auto t = [](const char *text) { return QString::fromUtf8(text); };
    // Taking result as qint64 widens literals such as 1 before they are streamed; Qt Test insists
    // on the column's exact type.
    const auto row = [&](const char *name, const char *icon, const char *action, const char *cancel, const char *alt,
                         QMessageBox::Icon shownIcon, const QStringList &shown, const char *press, qint64 result) {
        // Values must be streamed in the order the columns were added.
        QTest::newRow(name) << t(icon) << t(action) << t(cancel) << t(alt) << int(shownIcon) << shown << t(press)
                            << result;
    };
    // "*" as cancel caption shows "Cancel"; an empty alternate gives no button, hence the empty
    // third entry.
    row("the Trash command's dialog", "stop", "Delete", "*", "", QMessageBox::Critical, {"Delete", "Cancel", ""},
        "action", 1);
    row("cancel pressed", "stop", "Delete", "*", "", QMessageBox::Critical, {"Delete", "Cancel", ""}, "cancel", 2);
    row("ask, three buttons", "ask", "Save", "Don't Save", "Later", QMessageBox::Question,
        {"Save", "Don't Save", "Later"}, "alt", 3);
    // One-character captions become the standard "OK" and "Cancel", but the alternate keeps its
    // "Y".
    row("note, one-character captions", "note", "X", "-", "Y", QMessageBox::Information, {"OK", "Cancel", "Y"}, "alt",
        3);
    // The action button is there even with no caption, as "OK"; an empty cancel caption leaves
    // Cancel out.
    row("empty action caption", "", "", "", "", QMessageBox::NoIcon, {"OK", "", ""}, "action", 1);
    // Keywords are case-sensitive: "STOP" gives no icon where "stop" gives Critical.
    row("unknown keyword, upper case", "STOP", "Go", "", "", QMessageBox::NoIcon, {"Go", "", ""}, "action", 1);
    // This character takes two UTF-16 units, so QString::size() is 2, yet it must count as one
    // character and give "OK" and "Cancel".
    row("one character beyond the basic plane", "note", "\U0001F5D1", "\U0001F5D1", "", QMessageBox::Information,
        {"OK", "Cancel", ""}, "cancel", 2);
    row("closed without a button", "note", "Delete", "*", "", QMessageBox::Information, {"Delete", "Cancel", ""},
        "none", 0);
}

void TestMessageDialog::captionsIconsAndResult()
{
    QFETCH(QString, icon);
    QFETCH(QString, action);
    QFETCH(QString, cancel);
    QFETCH(QString, alt);
    QFETCH(int, expectedIcon);
    QFETCH(QStringList, shown);
    QFETCH(QString, press);
    QFETCH(qint64, result);

    // A failed QCOMPARE in the lambda leaves only the lambda, and the alert is then closed by
    // whenAlertShows. This flag shows that the checks were reached at all.
    bool inspected = false;
    WindowTestSupport::whenAlertShows([&](QMessageBox *box) {
        inspected = true;
        QCOMPARE(int(box->icon()), expectedIcon);
        QCOMPARE(box->text(), QStringLiteral("The message"));
        QCOMPARE(box->informativeText(), QStringLiteral("The explanation"));
        // Same order as the entries of shown: action, cancel, alternate.
        QAbstractButton *buttons[] = {box->button(QMessageBox::Ok), box->button(QMessageBox::Cancel),
                                      alternateOf(box)};
        for (int i = 0; i < 3; ++i) {
            // A missing button counts as an empty caption, which equals "" in shown.
            QCOMPARE(buttons[i] ? buttons[i]->text() : QString(), shown.at(i));
            if (buttons[i])
                QVERIFY(buttons[i]->isVisible());
        }
        // Catches surplus buttons: {"Delete", "Cancel", ""} has three entries, one empty, so
        // exactly two buttons may exist.
        QCOMPARE(box->buttons().size(), qsizetype(shown.size() - shown.count(QString())));
        // done(0) ends the dialog past its buttons and gives 0, unlike close(), which counts as
        // Cancel and gives 2 in onlyTheActionButtonActs.
        if (press == QLatin1String("none"))
            box->done(0);
        else
            buttons[press == QLatin1String("action") ? 0 : press == QLatin1String("cancel") ? 1 : 2]->click();
    });
    const qint64 answer = MainWindow::ShowMessageDialog(nullptr, icon, action, cancel, alt, QStringLiteral("The message"),
                                                        QStringLiteral("The explanation"));
    QVERIFY(inspected);
    QCOMPARE(answer, result);
}

void TestMessageDialog::modality_data()
{
    QTest::addColumn<bool>("withOwner");
    QTest::newRow("on the owner window") << true;
    QTest::newRow("without owner") << false;
}

void TestMessageDialog::modality()
{
    QFETCH(bool, withOwner);
    MainWindow &w = WindowTestSupport::window();
    // Hidden first, so that finding it visible later proves the dialog call showed it.
    w.hide();
    bool inspected = false;
    WindowTestSupport::whenAlertShows([&](QMessageBox *box) {
        inspected = true;
        if (withOwner) {
            QCOMPARE(box->windowModality(), Qt::WindowModal);
            QCOMPARE(box->parentWidget(), static_cast<QWidget *>(&w));
            QVERIFY(w.isVisible()); // the owner is brought forward first
        } else {
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);
            QCOMPARE(box->parentWidget(), nullptr);
        }
        box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(MainWindow::ShowMessageDialog(withOwner ? &w : nullptr, QStringLiteral("stop"), QStringLiteral("Delete"),
                                           QStringLiteral("*"), QString(), QStringLiteral("m"), QStringLiteral("e")),
             qint64(1));
    QVERIFY(inspected);
}

// The Trash command's dialog deletes for good: Return and Escape, closing
// the dialog and Cancel all leave everything; only the Delete button acts.
void TestMessageDialog::onlyTheActionButtonActs_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<qint64>("result");
    QTest::newRow("Return") << QStringLiteral("Return") << qint64(2);
    QTest::newRow("Enter") << QStringLiteral("Enter") << qint64(2);
    QTest::newRow("Escape") << QStringLiteral("Escape") << qint64(2);
    QTest::newRow("closing the dialog") << QStringLiteral("close") << qint64(2);
    QTest::newRow("Cancel") << QStringLiteral("Cancel") << qint64(2);
    QTest::newRow("Delete") << QStringLiteral("Delete") << qint64(1);
}

void TestMessageDialog::onlyTheActionButtonActs()
{
    QFETCH(QString, how);
    QFETCH(qint64, result);
    WindowTestSupport::whenAlertShows([&](QMessageBox *box) {
        // Cancel being the default is why Return and Enter give 2.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        if (how == QLatin1String("Return"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == QLatin1String("Enter"))
            QTest::keyClick(box, Qt::Key_Enter);
        else if (how == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            box->close();
        else
            box->button(how == QLatin1String("Cancel") ? QMessageBox::Cancel : QMessageBox::Ok)->click();
    });
    QCOMPARE(MainWindow::ShowMessageDialog(nullptr, QStringLiteral("stop"), QStringLiteral("Delete"),
                                           QStringLiteral("*"), QString(), QStringLiteral("m"), QStringLiteral("e")),
             result);
}

// The dialog's words come from the string table, translated with the rest.
void TestMessageDialog::dialogTextsAreTranslated()
{
    QTranslator german;
    // Tries the full resource path first, then the name with its folder.
    QVERIFY(german.load(QStringLiteral(":/i18n/brindlewick_de.qm")) || german.load(QStringLiteral("brindlewick_de"), QStringLiteral(":/i18n")));
    QCoreApplication::installTranslator(&german);
    // The texts become QStrings while the translator is installed, so it can be removed before the
    // comparisons, which return at the first failure.
    const QStringList texts{Tr::One_or_more_items_cannot, Tr::You_can_delete_these_ite, Tr::Delete, Tr::Cancel,
                            Tr::N_items_will_be_deleted, Tr::Moving_to_the_Trash};
    QCoreApplication::removeTranslator(&german);
    QCOMPARE(texts[2], QStringLiteral("Löschen"));
    QCOMPARE(texts[3], QStringLiteral("Abbrechen"));
    QVERIFY(texts[0].contains(QStringLiteral("Papierkorb")));
    QVERIFY(texts[1].contains(QStringLiteral("sofort")));
    // The numbered placeholders must survive translation, or QString::arg has nothing to fill.
    QVERIFY(texts[4].contains(QStringLiteral("%1")) && texts[5].contains(QStringLiteral("%2")));
}

QTEST_MAIN(TestMessageDialog)
#include "tst_messagedialog.moc"
