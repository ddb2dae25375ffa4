// What a screen reader learns from the window: every key's Spanish name, the display as "Pantalla"
// with its text as value, and the memory indicator, named "Memoria" only while it shows its "M".
// What reaches a reader over AT-SPI as the keys are pressed is tst_lector.py's.

#include "platform/FloatToStr.h"
#include "tests/layout/Formulario.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/TestMain.h"

#include <QAccessible>

using namespace Qt::StringLiterals;
using calc::test::CalculatorDriver;

namespace {

QAccessibleInterface *accessibleOf(TCalculadora &window, const QString &name)
{
    auto *control = window.findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
    return control ? QAccessible::queryAccessibleInterface(control) : nullptr;
}

} // namespace

class TestAccesibilidad : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        FormatSettings.DecimalSeparator = u',';
        m_driver = std::make_unique<CalculatorDriver>();
    }
    void cleanup() { m_driver.reset(); }

    void controlsHaveSpanishNames_data();
    void controlsHaveSpanishNames();
    void readerPressesAKey();
    void displayValueIsItsText_data();
    void displayValueIsItsText();
    void indicatorIsNamedWhileItShows();

private:
    std::unique_ptr<CalculatorDriver> m_driver;
};

void TestAccesibilidad::controlsHaveSpanishNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");

    for (const auto &expected : calc::test::formularioEsperado()) {
        const QString control = QString::fromUtf16(expected.name);
        // Indicators are named only while they show something: below, and
        // the date in tst_fecha.
        if (QString::fromLatin1(expected.kind) == u"TLabel")
            continue;
        const bool isKey = QString::fromLatin1(expected.kind) == u"TButton";
        QTest::newRow(qPrintable(control))
            << control << QString::fromUtf16(expected.accessibleName)
            << int(isKey ? QAccessible::Button : QAccessible::EditableText);
    }
}

void TestAccesibilidad::controlsHaveSpanishNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);

    QAccessibleInterface *accessible = accessibleOf(m_driver->window(), control);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(int(accessible->role()), role);
}

void TestAccesibilidad::readerPressesAKey()
{
    // A reader works a key through its accessible action, not the mouse; the
    // button plays its click out over a moment.
    m_driver->press(u"9"_s);
    QAccessibleInterface *raiz = accessibleOf(m_driver->window(), u"ButtonRaiz"_s);
    QVERIFY(raiz && raiz->actionInterface());
    raiz->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(m_driver->display(), u"3"_s);
}

void TestAccesibilidad::displayValueIsItsText_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("value");

    QTest::newRow("value at start") << QString() << u"0"_s;
    QTest::newRow("value follows typing") << u"1 2 , 5"_s << u"12,5"_s;
    QTest::newRow("value is the error message")
        << u"1 / 0 ="_s << u"No se puede dividir por cero"_s;
}

void TestAccesibilidad::displayValueIsItsText()
{
    QFETCH(QString, keys);
    QFETCH(QString, value);

    m_driver->press(keys);
    QAccessibleInterface *pantalla = accessibleOf(m_driver->window(), u"Salida"_s);
    QVERIFY(pantalla);
    QCOMPARE(pantalla->text(QAccessible::Name), u"Pantalla"_s);
    QCOMPARE(pantalla->text(QAccessible::Value), value);
    // A reader must not call the result unavailable.
    QVERIFY(!pantalla->state().disabled);
    QVERIFY(pantalla->state().readOnly);
    QVERIFY(!pantalla->state().focusable);
}

void TestAccesibilidad::indicatorIsNamedWhileItShows()
{
    QAccessibleInterface *indicador = accessibleOf(m_driver->window(), u"LabelM"_s);
    QVERIFY(indicador);
    QCOMPARE(indicador->role(), QAccessible::StaticText);
    QCOMPARE(indicador->text(QAccessible::Name), QString());

    m_driver->press(u"5 MS"_s);
    QCOMPARE(indicador->text(QAccessible::Name), u"Memoria"_s);

    m_driver->press(u"MC"_s);
    QCOMPARE(indicador->text(QAccessible::Name), QString());

    m_driver->press(u"M+"_s);
    QCOMPARE(indicador->text(QAccessible::Name), u"Memoria"_s);
}

CALC_TEST_MAIN(TestAccesibilidad)

#include "tst_accesibilidad.moc"
