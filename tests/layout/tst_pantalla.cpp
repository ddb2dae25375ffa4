// The display as its user meets it: the result reads at a glance in a light
// and in a dark palette (contrast measured on the drawn pixels, as the eye
// gets them), the "M" beside it stays legible but quieter, the date of a live
// rate reads as well as any text, its warning colour included, and the text
// can be selected with the mouse and copied from the display's own menu, or
// copied whole with Ctrl+C wherever the focus is.

#include "platform/FloatToStr.h"
#include "tests/layout/Paletas.h"
#include "tests/soap/FakeSoapServer.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/EndpointOverride.h"
#include "tests/support/TestMain.h"
#include "window/Contraste.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHash>
#include <QMenu>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using calc::test::CalculatorDriver;

namespace {

// Relative luminance and contrast ratio as the web's accessibility
// guidelines define them (WCAG 2.x, "contrast ratio").
double luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour))
           + 0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the ink in a picture against its background: the
// background is the picture's commonest colour, and the ink its pixel that
// stands out most (smoothed edges only ever lie between the two).
double inkContrast(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(it.key(), background));
    return best;
}

} // namespace

class TestPantalla : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resultIsReadable_data();
    void resultIsReadable();
    void dateIsReadable_data();
    void dateIsReadable();
    void ctrlCCopiesTheWholeText_data();
    void ctrlCCopiesTheWholeText();
    void selectionIsCopiedFromTheMenu();

private:
    TEdit *salida() const { return m_driver->window().findChild<TEdit *>(u"Salida"_s); }

    std::unique_ptr<CalculatorDriver> m_driver;
};

void TestPantalla::init()
{
    FormatSettings.DecimalSeparator = u',';
    m_driver = std::make_unique<CalculatorDriver>();
    m_driver->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_driver->window()));
    QGuiApplication::clipboard()->clear();
}

void TestPantalla::cleanup()
{
    m_driver.reset();
}

void TestPantalla::resultIsReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

void TestPantalla::resultIsReadable()
{
    QFETCH(bool, dark);

    // The theme changes while the calculator is open; Qt hands the new
    // palette to the widgets a moment later.
    const calc::test::PaletteSwitch theme(dark ? calc::test::darkPalette()
                                               : calc::test::lightPalette());
    QTRY_VERIFY(theme.reached(salida()));
    m_driver->press(u"1 2 3 4 5 , 6 7 8 9 MS"_s);

    // Normal text needs 4.5:1; the "M" is secondary, large enough a mark to
    // be read at 3:1, and it must look quieter than the result.
    TEdit *display = salida();
    const double result = inkContrast(display->grab(display->contentsRect()).toImage());
    QWidget *labelM = m_driver->window().findChild<TLabel *>(u"LabelM"_s);
    const double memory = inkContrast(m_driver->window().grab(labelM->geometry()).toImage());
    qInfo("contrast: result %.2f:1, memory indicator %.2f:1", result, memory);
    QVERIFY2(result >= 4.5, qPrintable(QString::number(result)));
    QVERIFY2(memory >= 3.0, qPrintable(QString::number(memory)));
    QVERIFY(memory < result);
}

void TestPantalla::dateIsReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("daysAgo");

    QTest::newRow("light palette, recent") << false << 1;
    QTest::newRow("light palette, old") << false << 12;
    QTest::newRow("dark palette, recent") << true << 1;
    QTest::newRow("dark palette, old") << true << 12;
}

void TestPantalla::dateIsReadable()
{
    QFETCH(bool, dark);
    QFETCH(int, daysAgo);

    calc::test::FakeSoapServer server;
    const calc::test::EndpointOverride endpoint(server.url());
    const calc::test::PaletteSwitch theme(dark ? calc::test::darkPalette()
                                               : calc::test::lightPalette());
    QTRY_VERIFY(theme.reached(salida()));

    server.play({calc::test::ScriptedAnswer::rate("1.0832").lastModified(
        calc::test::httpDate(calc::test::publishedDaysAgo(daysAgo)))});
    m_driver->press(u"1 0 0 €>$"_s);
    auto *date = m_driver->window().findChild<TLabel *>(u"LabelFecha"_s);
    QVERIFY(!date->text().isEmpty());
    QCOMPARE(date->findChild<ColorLegible *>()->aviso(), daysAgo > 4);

    // Small text: 4.5:1 on the display's background, whatever its colour.
    const double contrast = inkContrast(m_driver->window().grab(date->geometry()).toImage());
    qInfo("contrast: date %s %.2f:1", qPrintable(date->text()), contrast);
    QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
}

void TestPantalla::ctrlCCopiesTheWholeText_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("selectFirst");
    QTest::addColumn<QString>("copied");

    QTest::newRow("a result") << u"1 2 , 5 x 2 ="_s << false << u"25"_s;
    QTest::newRow("an entry with decimals") << u"1 2 , 5"_s << false << u"12,5"_s;
    QTest::newRow("an error message") << u"1 / 0 ="_s << false << u"No se puede dividir por cero"_s;
    QTest::newRow("all of it while part is selected") << u"1 2 , 5"_s << true << u"12,5"_s;
}

void TestPantalla::ctrlCCopiesTheWholeText()
{
    QFETCH(QString, keys);
    QFETCH(bool, selectFirst);
    QFETCH(QString, copied);

    m_driver->press(keys);
    if (selectFirst)
        salida()->setSelection(0, 2);
    // Wherever the focus is: on the key pressed last, as after a click.
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(qobject_cast<TButton *>(focused));
    QTest::keyClick(focused, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(m_driver->display(), copied);
}

void TestPantalla::selectionIsCopiedFromTheMenu()
{
    m_driver->press(u"1 2 3 , 4 5"_s);
    TEdit *display = salida();
    QWidget *before = QApplication::focusWidget();

    // Drag across the last three characters, as a hand would, on the
    // display as drawn.
    display->repaint();
    const int last = int(display->text().size()) - 1;
    const QRect comma = display->characterRect(last - 2);
    const QRect five = display->characterRect(last);
    const QPoint start(comma.left() + 1, comma.center().y());
    const QPoint end(five.right() + 2, five.center().y());
    QTest::mousePress(display, Qt::LeftButton, {}, start);
    QTest::mouseMove(display, end);
    QTest::mouseRelease(display, Qt::LeftButton, {}, end);
    QCOMPARE(display->selectedText(), u",45"_s);
    QCOMPARE(QApplication::focusWidget(), before);

    // The display's own menu, in Spanish, copies what is selected.
    QContextMenuEvent request(QContextMenuEvent::Mouse, end, display->mapToGlobal(end));
    QApplication::sendEvent(display, &request);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    const auto closeMenu = qScopeGuard([menu] { menu->close(); });
    QAction *copy = nullptr;
    QStringList texts;
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        texts.append(action->text());
        if (action->text().remove(u'&').startsWith(u"Copiar"))
            copy = action;
    }
    QVERIFY2(copy, qPrintable(texts.join(u" | ")));
    QVERIFY(copy->isEnabled());
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u",45"_s);
}

CALC_TEST_MAIN(TestPantalla)

#include "tst_pantalla.moc"
