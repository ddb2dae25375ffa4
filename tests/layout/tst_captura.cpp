// The real window on a real X server: it has the size of its design, gives
// the window manager its icon in every size up to 256 pixels, the symbol keys
// put their symbols on the screen, MS makes the "M" appear, and a live rate
// puts its date in the display's corner. The pictures it takes, in a light
// and a dark palette, are kept as build artefacts for a person to look at.

#include "platform/FloatToStr.h"
#include "tests/layout/Paletas.h"
#include "tests/soap/FakeSoapServer.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/EndpointOverride.h"
#include "tests/support/TestMain.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

using namespace Qt::StringLiterals;
using calc::test::CalculatorDriver;

namespace {

// The pixels of `control` as the X server shows them.
QImage onScreen(const QWidget *control)
{
    const QWidget *window = control->window();
    const QRect area = control == window ? window->rect() : control->geometry();
    return window->screen()
        ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The scale the run asked for: the same window at another scale gets its own
// pictures.
qreal requestedScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? scale : 1.0;
}

void keep(const QImage &picture, const QString &name)
{
    const QString scale = requestedScale() == 1.0 ? QString() : u"@%1x"_s.arg(requestedScale());
    QDir().mkpath(QStringLiteral(CALC_ARTIFACTS_DIR));
    const QString path = u"%1/%2%3.png"_s.arg(QStringLiteral(CALC_ARTIFACTS_DIR), name, scale);
    QVERIFY2(picture.save(path), qPrintable(path));
    qInfo("%s", qPrintable(path));
}

} // namespace

class TestCaptura : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { m_driver.reset(); }

    void windowHasItsDesignSize();
    void windowIconGoesUpTo256();
    void symbolKeysDrawTheirSymbols_data();
    void symbolKeysDrawTheirSymbols();
    void memoryIndicatorAppearsAfterMS();
    void resultInLightAndDarkPalettes_data();
    void resultInLightAndDarkPalettes();
    void dateOfTheRateInLightAndDarkPalettes_data();
    void dateOfTheRateInLightAndDarkPalettes();
    void onlyADatedRateShowsADate_data();
    void onlyADatedRateShowsADate();

private:
    std::unique_ptr<CalculatorDriver> m_driver;
    calc::test::FakeSoapServer m_server;
    calc::test::EndpointOverride m_endpoint{m_server.url()};
};

void TestCaptura::initTestCase()
{
    // A headless run would grab nothing real: this test needs the X server
    // that its CTest entry starts.
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    QVERIFY(m_server.isListening());
}

void TestCaptura::init()
{
    FormatSettings.DecimalSeparator = u',';
    m_driver = std::make_unique<CalculatorDriver>();
    QVERIFY(QTest::qWaitForWindowExposed(&m_driver->window()));
}

void TestCaptura::windowHasItsDesignSize()
{
    TCalculadora &window = m_driver->window();
    QCOMPARE(window.devicePixelRatio(), requestedScale());
    QCOMPARE(window.windowHandle()->size(), QSize(266, 456));

    const QImage picture = onScreen(&window);
    QCOMPARE(picture.size(), QSize(266, 456) * requestedScale());
    keep(picture, u"calculadora"_s);
}

// The sizes in a window's _NET_WM_ICON property, which holds each icon as
// width, height and the pixels; empty when xprop cannot read it. xprop shows
// only the first part of a long property unless asked for more, which is how
// it can seem to stop at 48 pixels.
static QList<int> netWmIconSizes(WId window)
{
    QProcess xprop;
    xprop.start(u"xprop"_s, {u"-len"_s, u"16777216"_s, u"-notype"_s, u"-id"_s,
                             QString::number(window), u"32c"_s, u"_NET_WM_ICON"_s});
    if (!xprop.waitForFinished() || xprop.exitCode() != 0)
        return {};
    const QString output = QString::fromLatin1(xprop.readAllStandardOutput());
    const QStringList values = output.section(u'=', 1).split(u',', Qt::SkipEmptyParts);
    QList<int> sizes;
    for (qsizetype i = 0; i + 1 < values.size();) {
        const int width = values.at(i).trimmed().toInt();
        sizes.append(width);
        i += 2 + qsizetype(width) * values.at(i + 1).trimmed().toInt();
    }
    return sizes;
}

void TestCaptura::windowIconGoesUpTo256()
{
    QVERIFY2(!QStandardPaths::findExecutable(u"xprop"_s).isEmpty(),
             "xprop (Debian package x11-utils) is missing");
    // At a scale above 1 the small sizes are the scale's multiples. The
    // 256-pixel icon follows once the window has been shown.
    const qreal scale = requestedScale();
    QList<int> expected;
    for (const int size : {16, 24, 32, 48})
        expected.append(qRound(size * scale));
    expected.append(256);
    QTRY_COMPARE(netWmIconSizes(m_driver->window().winId()), expected);
}

void TestCaptura::symbolKeysDrawTheirSymbols_data()
{
    QTest::addColumn<QString>("key");

    QTest::newRow("backspace arrow") << u"ButtonDel"_s;
    QTest::newRow("square root") << u"ButtonRaiz"_s;
    QTest::newRow("reciprocal with chi") << u"ButtonInver"_s;
}

void TestCaptura::symbolKeysDrawTheirSymbols()
{
    QFETCH(QString, key);

    auto *button = m_driver->window().findChild<TButton *>(key);
    QVERIFY(button);
    const QString caption = button->text();
    const QImage shown = onScreen(button);

    // The caption puts ink on the screen: without it the key looks different.
    button->setText(QString());
    QTRY_VERIFY(onScreen(button) != shown);

    button->setText(caption);
    QTRY_COMPARE(onScreen(button), shown);

    // And the symbol is not the box a font draws for a character it lacks: a
    // character no font has (from the last private-use plane) looks different.
    const char32_t lacking = U'\U0010FFFD';
    QString missing;
    for (char32_t c : caption.toUcs4())
        missing += QString::fromUcs4(c < 0x80 ? &c : &lacking, 1);
    button->setText(missing);
    QTRY_VERIFY(onScreen(button) != shown);

    button->setText(caption);
    QTRY_COMPARE(onScreen(button), shown);
}

void TestCaptura::memoryIndicatorAppearsAfterMS()
{
    auto *labelM = m_driver->window().findChild<TLabel *>(u"LabelM"_s);
    const QImage empty = onScreen(labelM);

    m_driver->press(u"MS"_s);
    QTRY_VERIFY(onScreen(labelM) != empty);

    // The whole window once more, with the indicator and the longest message
    // the display writes, for a person to check that nothing is cut off. The
    // clicks are handled at once; the picture waits for them to be drawn.
    auto *salida = m_driver->window().findChild<TEdit *>(u"Salida"_s);
    const QImage before = onScreen(salida);
    m_driver->press(u"1 / 0 ="_s);
    QCOMPARE(m_driver->display(), u"No se puede dividir por cero"_s);
    QTRY_VERIFY(onScreen(salida) != before);
    keep(onScreen(&m_driver->window()), u"calculadora-memoria-error"_s);
}

void TestCaptura::resultInLightAndDarkPalettes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Pictures only, for a person to look at the result and the "M" in both
// palettes; tst_pantalla measures their contrast.
void TestCaptura::resultInLightAndDarkPalettes()
{
    QFETCH(bool, dark);

    const calc::test::PaletteSwitch theme(dark ? calc::test::darkPalette()
                                               : calc::test::lightPalette());

    TCalculadora &window = m_driver->window();
    auto *salida = window.findChild<TEdit *>(u"Salida"_s);
    QTRY_VERIFY(theme.reached(salida));
    m_driver->press(u"1 2 3 4 5 , 6 7 8 9 MS"_s);
    // The screen has caught up when it shows what the window draws now.
    QTRY_COMPARE(onScreen(&window), window.grab().toImage().convertToFormat(QImage::Format_RGB32));
    keep(onScreen(&window), dark ? u"calculadora-oscura"_s : u"calculadora-clara"_s);
}

void TestCaptura::dateOfTheRateInLightAndDarkPalettes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<QString>("picture");

    QTest::newRow("light, yesterday's rate") << false << 1 << u"calculadora-fecha-clara"_s;
    QTest::newRow("light, twelve days old") << false << 12 << u"calculadora-fecha-vieja-clara"_s;
    QTest::newRow("dark, yesterday's rate") << true << 1 << u"calculadora-fecha-oscura"_s;
    QTest::newRow("dark, twelve days old") << true << 12 << u"calculadora-fecha-vieja-oscura"_s;
}

// Pictures of the date beside the "M" and over the amount, for a person to
// see that it is small, out of the number's way and whole; tst_pantalla
// measures its contrast.
void TestCaptura::dateOfTheRateInLightAndDarkPalettes()
{
    QFETCH(bool, dark);
    QFETCH(int, daysAgo);
    QFETCH(QString, picture);

    const calc::test::PaletteSwitch theme(dark ? calc::test::darkPalette()
                                               : calc::test::lightPalette());

    TCalculadora &window = m_driver->window();
    auto *salida = window.findChild<TEdit *>(u"Salida"_s);
    QTRY_VERIFY(theme.reached(salida));
    m_server.play({calc::test::ScriptedAnswer::rate("1.0832").lastModified(
        calc::test::httpDate(calc::test::publishedDaysAgo(daysAgo)))});
    m_driver->press(u"1 0 0 MS €>$"_s);
    QCOMPARE(m_driver->display(), u"108,32"_s);
    QVERIFY(!window.findChild<TLabel *>(u"LabelFecha"_s)->text().isEmpty());
    QTRY_COMPARE(onScreen(&window), window.grab().toImage().convertToFormat(QImage::Format_RGB32));
    keep(onScreen(&window), picture);
}

void TestCaptura::onlyADatedRateShowsADate_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("dated"); // the service's answer has a Last-Modified
    QTest::addColumn<bool>("shown");

    QTest::newRow("a dated rate") << u"€>$"_s << true << true;
    QTest::newRow("a service that gives no date") << u"€>$"_s << false << false;
    QTest::newRow("the peseta") << u"€>pts"_s << false << false;
}

void TestCaptura::onlyADatedRateShowsADate()
{
    QFETCH(QString, key);
    QFETCH(bool, dated);
    QFETCH(bool, shown);

    TCalculadora &window = m_driver->window();
    auto *salida = window.findChild<TEdit *>(u"Salida"_s);
    const QRect corner = window.findChild<TLabel *>(u"LabelFecha"_s)->geometry();
    const auto cornerOnScreen = [&] {
        return onScreen(&window).copy(
            QRect(corner.topLeft() * requestedScale(), corner.size() * requestedScale()));
    };
    const QImage empty = cornerOnScreen();
    const calc::test::ScriptedAnswer rate = calc::test::ScriptedAnswer::rate("1.25");
    if (key != u"€>pts")
        m_server.play(
            {dated ? rate.lastModified(calc::test::httpDate(calc::test::publishedDaysAgo(1)))
                   : rate});

    const QImage before = onScreen(salida);
    m_driver->press(u"1 0 0 "_s + key);
    QTRY_VERIFY(onScreen(salida) != before);
    QTRY_COMPARE(onScreen(&window), window.grab().toImage().convertToFormat(QImage::Format_RGB32));
    QCOMPARE(cornerOnScreen() != empty, shown);
}

CALC_TEST_MAIN(TestCaptura)

#include "tst_captura.moc"
