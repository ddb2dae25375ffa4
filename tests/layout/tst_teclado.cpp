// Working the window from the keyboard: Tab walks the keys in their stored
// order, Enter and Space click the focused key, and nothing else typed does
// anything. The display never takes the focus.

#include "platform/FloatToStr.h"
#include "tests/layout/Formulario.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/TestMain.h"

#include <QApplication>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;
using calc::test::CalculatorDriver;

namespace {

// The keys in the order Tab visits them.
QStringList tabOrder()
{
    std::map<int, QString> byTab;
    for (const auto &control : calc::test::formularioEsperado()) {
        if (QString::fromLatin1(control.kind) == u"TButton")
            byTab.emplace(control.tab, QString::fromUtf16(control.name));
    }
    QStringList names;
    for (const auto &entry : byTab)
        names.append(entry.second);
    return names;
}

QString focused()
{
    const QWidget *widget = QApplication::focusWidget();
    return widget ? widget->objectName() : QString();
}

} // namespace

class TestTeclado : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_driver.reset(); }

    void tabWalksTheKeysInOrder();
    void backtabWalksBack();
    void keysOnAFocusedKey_data();
    void keysOnAFocusedKey();
    void displayNeverTakesTheFocus();

private:
    TEdit *salida() const { return m_driver->window().findChild<TEdit *>(u"Salida"_s); }

    std::unique_ptr<CalculatorDriver> m_driver;
};

void TestTeclado::init()
{
    FormatSettings.DecimalSeparator = u',';
    m_driver = std::make_unique<CalculatorDriver>();
    m_driver->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_driver->window()));
}

void TestTeclado::tabWalksTheKeysInOrder()
{
    const QStringList expected = tabOrder();
    QCOMPARE(expected.size(), 36);

    // The window opens with the first key of the tab order focused, and
    // Tab comes back to it after the last.
    QStringList visited{focused()};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(focused());
    }
    QCOMPARE(visited, expected + QStringList{expected.first()});
}

void TestTeclado::backtabWalksBack()
{
    QStringList expected = tabOrder();
    std::reverse(expected.begin(), expected.end());

    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        visited.append(focused());
    }
    QCOMPARE(visited, expected);
}

void TestTeclado::keysOnAFocusedKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("typed");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("display");

    // The display holds "12" when the key is typed.
    QTest::newRow("Return clicks the focused digit")
        << u"Button7"_s << int(Qt::Key_Return) << Qt::KeyboardModifiers() << u"127"_s;
    QTest::newRow("keypad Enter clicks the focused digit")
        << u"Button7"_s << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
        << u"127"_s;
    QTest::newRow("Space clicks the focused digit")
        << u"Button7"_s << int(Qt::Key_Space) << Qt::KeyboardModifiers() << u"127"_s;
    QTest::newRow("Return clicks the focused backspace")
        << u"ButtonDel"_s << int(Qt::Key_Return) << Qt::KeyboardModifiers() << u"1"_s;
    QTest::newRow("typed digit does nothing")
        << u"Button7"_s << int(Qt::Key_5) << Qt::KeyboardModifiers() << u"12"_s;
    QTest::newRow("typed comma does nothing")
        << u"Button7"_s << int(Qt::Key_Comma) << Qt::KeyboardModifiers() << u"12"_s;
    QTest::newRow("typed Backspace does nothing")
        << u"Button7"_s << int(Qt::Key_Backspace) << Qt::KeyboardModifiers() << u"12"_s;
    QTest::newRow("typed Escape does nothing")
        << u"Button7"_s << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << u"12"_s;
    QTest::newRow("Ctrl+Return does nothing")
        << u"Button7"_s << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier)
        << u"12"_s;
}

void TestTeclado::keysOnAFocusedKey()
{
    QFETCH(QString, key);
    QFETCH(int, typed);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, display);

    m_driver->press(u"1 2"_s);

    // Walk to the key as a keyboard user would.
    for (int steps = 0; focused() != key; ++steps) {
        QVERIFY2(steps < 36, "Tab never reaches the key");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(typed), modifiers);
    QCOMPARE(m_driver->display(), display);
    QCOMPARE(focused(), key);
}

void TestTeclado::displayNeverTakesTheFocus()
{
    TEdit *display = salida();
    const QString before = focused();
    QVERIFY(!before.isEmpty());

    // A click selects, as in any text, but the focus stays on the key, so
    // what is typed next still goes to the keys.
    QTest::mouseClick(display, Qt::LeftButton);
    QTest::mouseDClick(display, Qt::LeftButton);
    QCOMPARE(focused(), before);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
    QTest::keyClicks(display, u"5"_s);
    QCOMPARE(display->text(), u"0"_s);
}

CALC_TEST_MAIN(TestTeclado)

#include "tst_teclado.moc"
