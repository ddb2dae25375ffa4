// The settings a binding registers for an operation: which element of the
// answer carries the result.

#include "platform/soap/InvokeRegistry.h"
#include "tests/support/TestMain.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Data-driven test of how the options string given to RegisterMethodInfo decides a method's
// returnName. Each row pairs an options text with the name expected back, and every row whose text
// yields no usable ReturnName expects "OperacionResult".
class TestInvokeRegistry : public QObject
{
    Q_OBJECT

private slots:
    void returnNameIsReadFromTheOptions_data();
    void returnNameIsReadFromTheOptions();
};

// The fallback "OperacionResult" is the operation name "Operacion" with "Result" appended. Rows
// reach it through a longer setting name that only ends in ReturnName, an empty value, a value
// whose quote is never closed, or no options at all.
void TestInvokeRegistry::returnNameIsReadFromTheOptions_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("returnName");

    QTest::newRow("the only setting") << u"[ReturnName='Resultado']"_s << u"Resultado"_s;
    QTest::newRow("among others, with spaces round =")
        << u"[Action='x', ReturnName = 'Resultado', Otra='y']"_s << u"Resultado"_s;
    QTest::newRow("the setting's name in other case")
        << u"[returnname='Resultado']"_s << u"Resultado"_s;
    // The quoted value 'a=b, c' holds both separators, so this row passes only if quoted text is
    // kept whole while the settings are split.
    QTest::newRow("after a value holding = and ,")
        << u"[Action='a=b, c', ReturnName='Resultado']"_s << u"Resultado"_s;
    QTest::newRow("a longer name ending in ReturnName is another setting")
        << u"[XReturnName='No']"_s << u"OperacionResult"_s;
    QTest::newRow("no ReturnName: the operation's name and Result")
        << u"[Action='x']"_s << u"OperacionResult"_s;
    QTest::newRow("no options") << QString() << u"OperacionResult"_s;
    QTest::newRow("an empty value counts as none") << u"[ReturnName='']"_s << u"OperacionResult"_s;
    QTest::newRow("an unclosed value is none")
        << u"[ReturnName='Resultado"_s << u"OperacionResult"_s;
}

void TestInvokeRegistry::returnNameIsReadFromTheOptions()
{
    QFETCH(QString, options);
    QFETCH(QString, returnName);

    // The registry is searched by info.iid, so the random UUID created here is the key that find
    // uses below.
    const TInterfaceInfo info{QUuid::createUuid(), u"IPrueba"_s, u"Prueba"_s, {}};
    TInvokableClassRegistry registry;
    registry.RegisterInterface(info, u"urn:prueba"_s, u"utf-8"_s, QString(), QString());
    // Only the options vary between rows; "Operacion" is both the method looked up below and the
    // base of the fallback name.
    registry.RegisterMethodInfo(info, u"Operacion"_s, QString(), options, 0);

    const std::optional<TInterfaceEntry> entry = registry.find(info.iid);
    QVERIFY(entry);
    QCOMPARE(entry->method(u"Operacion"_s).returnName, returnName);
}

CALC_TEST_MAIN(TestInvokeRegistry)

#include "tst_invokeregistry.moc"
