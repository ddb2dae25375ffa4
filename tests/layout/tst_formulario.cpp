// The window as its form definition builds it: every control where it belongs,
// with its caption, tag and handler; the window's frame; the display's text
// settings; captions that fit their keys whatever the desktop's font size; the
// date of a rate whole in the display's corner, clear of the number and the
// "M"; and the symbol keys drawn from fonts that really have the symbols.

#include "platform/FloatToStr.h"
#include "tests/layout/Formulario.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/TestMain.h"
#include "window/FechaCambio.h"

#include <QApplication>
#include <QFontInfo>
#include <QRawFont>
#include <QTextLayout>

#include <functional>

using namespace Qt::StringLiterals;
using calc::test::CalculatorDriver;

namespace {

// Gives the application's font `points` points for as long as it lives, as a
// desktop with a larger or smaller font does, then the font it had.
class DesktopFontSize
{
public:
    explicit DesktopFontSize(int points)
        : m_desktop(QApplication::font())
    {
        QFont font = m_desktop;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~DesktopFontSize() { QApplication::setFont(m_desktop); }
    Q_DISABLE_COPY_MOVE(DesktopFontSize)

private:
    QFont m_desktop;
};

// The controls and the display in the order Tab visits them, as their
// positions in the window's focus chain.
QStringList focusChain(const QWidget &window)
{
    QStringList names;
    for (QWidget *widget = window.nextInFocusChain(); widget != &window;
         widget = widget->nextInFocusChain()) {
        if (qobject_cast<TButton *>(widget) || qobject_cast<TEdit *>(widget))
            names.append(widget->objectName());
    }
    return names;
}

// The size, in the screen's pixels, of what a key's caption puts on it.
QSize inkOf(TButton *button)
{
    const QString caption = button->text();
    const QImage drawn = button->grab().toImage();
    button->setText(QString());
    const QImage bare = button->grab().toImage();
    button->setText(caption);

    QRect ink;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != bare.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink.size();
}

// Where `draw` puts ink in `area` of the window: the pixels that differ from
// the same area with `draw` undone.
QRect inkIn(QWidget &window, const QRect &area, const std::function<void(bool)> &draw)
{
    draw(true);
    const QImage drawn = window.grab(area).toImage();
    draw(false);
    const QImage bare = window.grab(area).toImage();
    QRect ink;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != bare.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QString captionOf(const QWidget *control)
{
    if (const auto *button = qobject_cast<const TButton *>(control))
        return button->text();
    if (const auto *edit = qobject_cast<const TEdit *>(control))
        return edit->text();
    return qobject_cast<const TLabel *>(control)->text();
}

} // namespace

class TestFormulario : public QObject
{
    Q_OBJECT

private slots:
    // One window serves the checks that only look at it.
    void initTestCase() { m_driver = std::make_unique<CalculatorDriver>(); }
    void cleanupTestCase() { m_driver.reset(); }
    void init() { FormatSettings.DecimalSeparator = u','; }

    void controlsMatchTheLayout_data();
    void controlsMatchTheLayout();
    void controlsAreCreatedAndStackedInOrder();
    void captionsFitTheirKeys_data();
    void captionsFitTheirKeys();
    void dateFitsItsCorner_data();
    void dateFitsItsCorner();
    void windowIsAFixedToolWindow();
    void displayTextSettings();
    void displayShowsTheLongestTextsWhole_data();
    void displayShowsTheLongestTextsWhole();
    void longEntryShowsItsEnd();
    void memoryIndicatorIsEmptyAtStart();
    void symbolKeysHaveTheirGlyphs_data();
    void symbolKeysHaveTheirGlyphs();

private:
    QWidget *control(const QString &name) const
    {
        return m_driver->window().findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
    }

    std::unique_ptr<CalculatorDriver> m_driver;
};

void TestFormulario::controlsMatchTheLayout_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("handler");

    for (const auto &expected : calc::test::formularioEsperado()) {
        const QString name = QString::fromUtf16(expected.name);
        QTest::newRow(qPrintable(name)) << QString::fromLatin1(expected.kind) << expected.geometry
                                        << QString::fromUtf16(expected.caption) << expected.tag
                                        << expected.tab << QString::fromUtf16(expected.handler);
    }
}

void TestFormulario::controlsMatchTheLayout()
{
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(int, tag);
    QFETCH(int, tab);
    QFETCH(QString, handler);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QWidget *widget = control(name);
    QVERIFY2(widget, "the form has no such control");
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(captionOf(widget), caption);
    QCOMPARE(focusChain(m_driver->window()).indexOf(name), tab);
    QVERIFY(widget->isEnabled());

    const auto *button = qobject_cast<TButton *>(widget);
    QCOMPARE(button ? button->Tag() : 0, tag);
    QCOMPARE(button ? button->OnClick() : QString(), handler);
    if (button) {
        const QByteArray slot =
            QMetaObject::normalizedSignature((handler + u"(QObject*)"_s).toLatin1().constData());
        QVERIFY(TCalculadora::staticMetaObject.indexOfSlot(slot.constData()) >= 0);
    }
}

void TestFormulario::controlsAreCreatedAndStackedInOrder()
{
    QStringList expected;
    for (const auto &control : calc::test::formularioEsperado())
        expected.append(QString::fromUtf16(control.name));

    QStringList created;
    const auto children = m_driver->window().findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children)
        created.append(child->objectName());
    QCOMPARE(created, expected);

    // Children are stacked in creation order: the indicator, listed after the
    // display, lies on top of it.
    QWidget *labelM = control(u"LabelM"_s);
    QCOMPARE(m_driver->window().childAt(labelM->geometry().center()), labelM);
}

void TestFormulario::captionsFitTheirKeys_data()
{
    QTest::addColumn<int>("desktopPoints");
    QTest::addColumn<QString>("widened");
    QTest::addColumn<QStringList>("cut");

    // Desktops default to 9 to 12 points; the form sizes its fonts in pixels,
    // as it sizes its keys, so the desktop's size changes nothing.
    for (const int points : {9, 10, 11, 12})
        QTest::addRow("desktop font at %d pt", points) << points << QString() << QStringList();
    // Shows that the check notices a caption cut off by the key's edges.
    QTest::newRow("a caption wider than its key is noticed")
        << 9 << u"ButtonPaE"_s << QStringList{u"ButtonPaE"_s};
}

void TestFormulario::captionsFitTheirKeys()
{
    QFETCH(int, desktopPoints);
    QFETCH(QString, widened);
    QFETCH(QStringList, cut);

    const DesktopFontSize desktopFont(desktopPoints);
    // The window opens with the desktop's font already set, as it does when
    // the program starts.
    CalculatorDriver driver;

    // A key draws its caption clipped to its contents, so a caption that does
    // not fit shows less ink than in a key with room to spare. The key grows
    // by whole pixels on either side at any scale, so that the caption lands
    // on the same fraction of a pixel and draws the same ink when it fits.
    QStringList notFitting;
    const auto buttons = driver.window().findChildren<TButton *>();
    for (TButton *button : buttons) {
        const QString caption = button->text();
        if (button->objectName() == widened)
            button->setText(caption + u' ' + caption);
        const QRect geometry = button->geometry();
        const QSize inKey = inkOf(button);
        button->setGeometry(geometry.adjusted(-40, -40, 40, 40));
        const QSize withRoom = inkOf(button);
        button->setGeometry(geometry);
        button->setText(caption);
        if (inKey != withRoom)
            notFitting.append(button->objectName());
    }
    // Joined, so that a failure names the keys.
    QCOMPARE(notFitting.join(u", "), cut.join(u", "));
}

void TestFormulario::dateFitsItsCorner_data()
{
    QTest::addColumn<int>("desktopPoints");
    QTest::addColumn<QString>("date");

    const QString recent = FechaCambio::de(QDate(2026, 12, 28), QDate(2026, 12, 28)).texto;
    // Rates of the euro's first days, kept until five-digit ages.
    const QString oldest = FechaCambio::de(QDate(1999, 1, 4), QDate(2038, 1, 19)).texto;
    for (const int points : {9, 12}) {
        QTest::addRow("a recent date, desktop font at %d pt", points) << points << recent;
        QTest::addRow("the longest age, desktop font at %d pt", points) << points << oldest;
    }
}

void TestFormulario::dateFitsItsCorner()
{
    QFETCH(int, desktopPoints);
    QFETCH(QString, date);

    const DesktopFontSize desktopFont(desktopPoints);
    CalculatorDriver driver;
    driver.press(u"MS"_s);
    TCalculadora &window = driver.window();
    auto *salida = window.findChild<TEdit *>(u"Salida"_s);
    auto *labelM = window.findChild<TLabel *>(u"LabelM"_s);
    auto *fecha = window.findChild<TLabel *>(u"LabelFecha"_s);
    const QRect display = salida->geometry();

    // Whole: the same ink as in a label with room to spare to its left and
    // above, where a right- and bottom-aligned text would run on.
    const auto showDate = [&](bool shown) { fecha->setText(shown ? date : QString()); };
    const QRect inCorner = inkIn(window, display, showDate);
    const QRect geometry = fecha->geometry();
    fecha->setGeometry(geometry.adjusted(-40, -8, 0, 0));
    const QRect withRoom = inkIn(window, display, showDate);
    fecha->setGeometry(geometry);
    QVERIFY(!inCorner.isEmpty());
    QCOMPARE(inCorner.size(), withRoom.size());

    // Clear of the widest number the display shows, and of the "M".
    const auto showNumber = [&](bool shown) {
        salida->setText(shown ? u"-1,79769313486232E308"_s : QString());
    };
    const QRect number = inkIn(window, display, showNumber);
    const auto showM = [&](bool shown) { labelM->setText(shown ? u"M"_s : QString()); };
    const QRect indicator = inkIn(window, display, showM);
    QVERIFY(!number.isEmpty() && !indicator.isEmpty());
    QVERIFY2(!inCorner.intersects(number),
             qPrintable(u"date %1,%2 %3x%4, number top %5"_s.arg(inCorner.x())
                            .arg(inCorner.y())
                            .arg(inCorner.width())
                            .arg(inCorner.height())
                            .arg(number.top())));
    QVERIFY(inCorner.left() > indicator.right());
}

void TestFormulario::windowIsAFixedToolWindow()
{
    TCalculadora &window = m_driver->window();
    QCOMPARE(window.windowTitle(), u"Calculadora"_s);
    QCOMPARE(window.size(), QSize(266, 456));
    QCOMPARE(window.minimumSize(), QSize(266, 456));
    QCOMPARE(window.maximumSize(), QSize(266, 456));

    const Qt::WindowFlags flags = window.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
}

void TestFormulario::displayTextSettings()
{
    auto *salida = qobject_cast<TEdit *>(control(u"Salida"_s));
    QVERIFY(salida);
    // Enabled, so it is drawn in the text colours, but only the program
    // writes to it and it is never a stop on the way through the keys.
    QVERIFY(salida->isEnabled());
    QVERIFY(salida->isReadOnly());
    QCOMPARE(salida->focusPolicy(), Qt::NoFocus);
    QCOMPARE(salida->alignment(), Qt::AlignRight | Qt::AlignBottom);
    // The window is sized in logical pixels, so the display's text is too.
    QCOMPARE(QFontInfo(salida->font()).pixelSize(), 16);
}

void TestFormulario::displayShowsTheLongestTextsWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");

    QTest::newRow("largest number") << u"-1,79769313486232E308"_s << true;
    QTest::newRow("smallest number") << u"-2,2250738585072E-308"_s << true;
    QTest::newRow("division by zero message") << u"No se puede dividir por cero"_s << true;
    QTest::newRow("undefined result message") << u"Resultado indefinido"_s << true;
    QTest::newRow("invalid input message") << u"Entrada no válida"_s << true;
    // Shows that the check below notices a text that does not fit.
    QTest::newRow("a 30-digit entry does not fit") << u"123456789012345678901234567890"_s << false;
}

void TestFormulario::displayShowsTheLongestTextsWhole()
{
    QFETCH(QString, text);
    QFETCH(bool, whole);

    auto *salida = qobject_cast<TEdit *>(control(u"Salida"_s));
    const QString before = salida->text();
    salida->setText(text);

    // A text that fits is drawn in the same place wherever the cursor is; one
    // that does not fit scrolls to keep the cursor in view.
    const QImage atEnd = salida->grab().toImage();
    salida->setCursorPosition(0);
    const QImage atStart = salida->grab().toImage();
    salida->setText(before);

    QCOMPARE(atEnd == atStart, whole);
}

void TestFormulario::longEntryShowsItsEnd()
{
    CalculatorDriver driver;
    driver.press(u"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 , 5"_s);
    auto *salida = driver.window().findChild<TEdit *>(u"Salida"_s);
    QCOMPARE(salida->cursorPosition(), salida->text().size());

    // After drawing, the end of the text (where the cursor is) lies inside
    // the display and the start has scrolled out to the left.
    salida->grab();
    const QRect cursor = salida->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(salida->contentsRect().contains(cursor.center()));
    QVERIFY(salida->cursorPositionAt(QPoint(0, salida->height() / 2)) > 0);
}

void TestFormulario::memoryIndicatorIsEmptyAtStart()
{
    CalculatorDriver driver;
    auto *labelM = driver.window().findChild<TLabel *>(u"LabelM"_s);
    QCOMPARE(labelM->text(), QString());

    driver.press(u"MS"_s);
    QCOMPARE(labelM->text(), u"M"_s);
}

void TestFormulario::symbolKeysHaveTheirGlyphs_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("family");

    QTest::newRow("backspace arrow") << u"ButtonDel"_s << u"Noto Sans Symbols2"_s;
    QTest::newRow("square root") << u"ButtonRaiz"_s << u"Noto Sans Math"_s;
    QTest::newRow("reciprocal with chi") << u"ButtonInver"_s << QString();
}

void TestFormulario::symbolKeysHaveTheirGlyphs()
{
    QFETCH(QString, key);
    QFETCH(QString, family);

    const auto *button = qobject_cast<TButton *>(control(key));
    QVERIFY(button);
    const QFont font = button->font();

    // A key that names its font gets that font, not a substitute.
    if (!family.isEmpty())
        QCOMPARE(QFontInfo(font).family(), family);

    // Laid out as the key draws it, every character of the caption comes
    // out as a real glyph of the font that draws it: glyph 0 is the font's
    // "missing" box.
    QTextLayout layout(button->text(), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();

    qsizetype glyphs = 0;
    const auto runs = layout.glyphRuns();
    for (const QGlyphRun &run : runs) {
        const QList<quint32> indexes = run.glyphIndexes();
        QVERIFY2(!indexes.contains(0u), qPrintable(run.rawFont().familyName()));
        if (!family.isEmpty())
            QCOMPARE(run.rawFont().familyName(), family);
        glyphs += indexes.size();
    }
    QCOMPARE(glyphs, button->text().toUcs4().size());
}

CALC_TEST_MAIN(TestFormulario)

#include "tst_formulario.moc"
