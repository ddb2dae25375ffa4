// The application object around the window: how a failure in a click or at
// start-up reaches the user, and that the program always exits with 0.

#include "app/Numexa.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "tests/support/TestMain.h"
#include "window/Vista.h"

#include "ui_TPRUEBA.h"
#include "ui_TROTO.h"

#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

// A small form whose keys fail in every way a handler can.
class TPrueba : public TForm
{
    Q_OBJECT

public:
    // Find throws our Exception when the form has no TButton of that name, as
    // brokenFormsFailConstruction checks, so a TPrueba is only ever built with its Falla key in
    // place.
    explicit TPrueba(QWidget *parent = nullptr)
        : TForm(staticMetaObject, TForm::compiled<Ui::Prueba>, parent)
        , Falla(Find<TButton>("Falla"))
    {
    }

    // Text that FallaClick throws; each row of failingClickShowsOneDialog sets it before the
    // click, and it is empty unless set.
    QString mensaje;
    // Counts CuentaClick calls, so windowGoesOnAfterFailures can tell that a click still reaches
    // its handler after three failed ones.
    int cuenta = 0;

private slots:
    // The tests press the key named Falla to reach this slot, which throws our Exception with
    // mensaje. AbortaClick throws EAbort, which must show nothing. ExtranaClick throws an int,
    // which is no exception class at all and takes the generic dialog.
    void FallaClick(QObject *) { throw Exception(mensaje); }
    void AbortaClick(QObject *) { throw EAbort(); }
    void ExtranaClick(QObject *) { throw 42; }
    void CuentaClick(QObject *) { ++cuenta; }

private:
    TButton *Falla;
};

// Binds a key to a handler it does not have.
class TRoto : public TForm
{
    Q_OBJECT

public:
    // Building it throws, because the Roto form binds its key Tecla to NoExisteClick and this
    // class has no such slot; the expected message is in brokenFormsFailConstruction_data.
    explicit TRoto(QWidget *parent = nullptr)
        : TForm(staticMetaObject, TForm::compiled<Ui::Roto>, parent)
    {
    }

private slots:
    // The class's only slot, and not the one the form names.
    void OtroClick(QObject *) {}
};

// Stands in for the application object when the window cannot be built.
template <class Failure>
class FailingApplication : public TApplication
{
public:
    // FMXmain takes no arguments yet reaches this object's Run, and
    // failureAtStartIsReportedAndExitsZero saves the global Application before building one and
    // restores it after.
    FailingApplication(int &argc, char **argv, Failure failure)
        : TApplication(argc, argv)
        , m_failure(failure)
    {
        // Each error the application would show is appended to shown, in order, instead of opening
        // a dialog.
        setErrorPresenter([this](const QString &text) { shown.append(text); });
    }

    // Throws a copy of the stored failure where the program would build and run its window, so
    // FMXmain meets the failure at start-up.
    void Run() override { throw m_failure; }

    QStringList shown;

private:
    // Kept by value, so Failure must be copyable; each Run throws it anew.
    Failure m_failure;
};

class TestAplicacion : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void failingClickShowsOneDialog_data();
    void failingClickShowsOneDialog();
    void abortIsSilent();
    void otherFailuresGetAGenericDialog();
    void windowGoesOnAfterFailures();
    void brokenFormsFailConstruction_data();
    void brokenFormsFailConstruction();
    void failureAtStartIsReportedAndExitsZero();
    void closingTheWindowEndsWithZero();
    void qtTextsAreSpanish();
};

// The forms here are built without the calculator driver, which would check
// this when its window goes.
void TestAplicacion::cleanup()
{
    calc::test::verifyNoDialogLeft();
}

// The rows give the rule for the shown text. A full stop is appended after a letter, accented ones
// too. Nothing is appended after '.', ')', '!', a space or a quote. An empty message stays empty
// rather than becoming a lone full stop.
void TestAplicacion::failingClickShowsOneDialog_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("a full stop is added") << u"Sin conexión"_s << u"Sin conexión."_s;
    QTest::newRow("an existing full stop is kept single")
        << u"Sin conexión."_s << u"Sin conexión."_s;
    QTest::newRow("after ')' nothing is added") << u"Error (404)"_s << u"Error (404)"_s;
    QTest::newRow("after '!' nothing is added") << u"¡Fallo!"_s << u"¡Fallo!"_s;
    QTest::newRow("after a space nothing is added") << u"Fallo "_s << u"Fallo "_s;
    QTest::newRow("after a quote ' a full stop is added") << u"URL:'x'"_s << u"URL:'x'"_s;
    QTest::newRow("after a letter with accent it is added")
        << u"Conexión rechazada"_s << u"Conexión rechazada."_s;
    QTest::newRow("an empty message stays empty") << QString() << QString();
}

void TestAplicacion::failingClickShowsOneDialog()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);

    TPrueba form;
    form.mensaje = message;
    form.show();
    // The dialog is already recorded when mouseClick returns, since it is taken right after with
    // no wait.
    QTest::mouseClick(form.findChild<TButton *>(u"Falla"_s), Qt::LeftButton);
    // For the empty row this is a list of one empty string: the dialog is still shown once, with
    // no text.
    QCOMPARE(calc::test::takeErrorDialogs(), QStringList{shown});
}

void TestAplicacion::abortIsSilent()
{
    TPrueba form;
    form.show();
    QTest::mouseClick(form.findChild<TButton *>(u"Aborta"_s), Qt::LeftButton);
    QCOMPARE(calc::test::takeErrorDialogs(), QStringList());
}

void TestAplicacion::otherFailuresGetAGenericDialog()
{
    TPrueba form;
    form.show();
    QTest::mouseClick(form.findChild<TButton *>(u"Extrana"_s), Qt::LeftButton);
    // The generic text is not compared, only that there is exactly one dialog and it says
    // something.
    const QStringList shown = calc::test::takeErrorDialogs();
    QCOMPARE(shown.size(), 1);
    QVERIFY(!shown.front().isEmpty());
}

void TestAplicacion::windowGoesOnAfterFailures()
{
    TPrueba form;
    form.mensaje = u"Fallo"_s;
    form.show();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(form.findChild<TButton *>(u"Falla"_s), Qt::LeftButton);
    QTest::mouseClick(form.findChild<TButton *>(u"Cuenta"_s), Qt::LeftButton);

    // QStringList(3, ...) is three equal entries: one dialog per failed click, none merged or
    // dropped.
    QCOMPARE(calc::test::takeErrorDialogs(), QStringList(3, u"Fallo."_s));
    QCOMPARE(form.cuenta, 1);
    // The failures neither closed nor hid the window.
    QVERIFY(form.isVisible());
}

// kind picks the broken form: 0 builds TRoto, 1 and 2 build TIncompleto, which looks up a missing
// control or one of the wrong type.
void TestAplicacion::brokenFormsFailConstruction_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("handler the class does not have")
        << 0
        << u"El formulario TROTO asocia la tecla Tecla al manejador NoExisteClick, que no existe"_s;
    QTest::newRow("control the form does not have")
        << 1 << u"El formulario TPRUEBA no tiene el control NoHay de tipo TButton"_s;
    QTest::newRow("control of another kind")
        << 2 << u"El formulario TPRUEBA no tiene el control Falla de tipo TLabel"_s;
}

void TestAplicacion::brokenFormsFailConstruction()
{
    QFETCH(int, kind);
    QFETCH(QString, message);

    // A window that looks up a control its form lacks, or has as another kind.
    class TIncompleto : public TForm
    {
    public:
        // Uses TPrueba's meta-object and form, which build without error, so construction fails
        // only at the lookup below; the message still names TPRUEBA.
        explicit TIncompleto(int kind)
            : TForm(TPrueba::staticMetaObject, TForm::compiled<Ui::Prueba>, nullptr)
        {
            // Falla exists but is a TButton, so asking for it as a TLabel fails just as a missing
            // name does.
            if (kind == 1)
                Find<TButton>("NoHay");
            else
                Find<TLabel>("Falla");
        }
    };

    try {
        // Each is a temporary that is destroyed at once; only whether its constructor throws
        // matters.
        if (kind == 0)
            TRoto();
        else
            TIncompleto{kind};
    } catch (const Exception &failure) {
        // The whole message is compared, so any change of wording in the platform's form errors
        // shows up here.
        QCOMPARE(failure.Message(), message);
        return;
    }
    // Reached only when construction did not throw.
    QFAIL("the form was built");
}

void TestAplicacion::failureAtStartIsReportedAndExitsZero()
{
    TApplication *const original = Application;
    // TApplication takes argc by reference and a writable, null-terminated argv, hence the local
    // char array rather than a string literal.
    int argc = 1;
    char name[] = "prueba";
    char *argv[] = {name, nullptr};
    {
        // The start-up message gets the same closing full stop as a failing click.
        FailingApplication<Exception> failing(argc, argv,
                                              Exception(u"No se puede crear la ventana"_s));
        QCOMPARE(FMXmain(), 0);
        QCOMPARE(failing.shown, QStringList{u"No se puede crear la ventana."_s});
    }
    {
        // Each block destroys its FailingApplication at its closing brace, before the next one is
        // built.
        FailingApplication<std::runtime_error> failing(argc, argv, std::runtime_error("roto"));
        QCOMPARE(FMXmain(), 0);
        // Anything that is not one of our exceptions is reported with no text.
        QCOMPARE(failing.shown, QStringList{QString()});
    }
    // Points Application back at what it named before the test, not at a destroyed
    // FailingApplication.
    Application = original;
}

void TestAplicacion::closingTheWindowEndsWithZero()
{
    bool shown = false;
    // The zero timer fires once FMXmain's event loop turns and the window exists; the outcome is
    // kept in a bool and checked after FMXmain returns.
    QTimer::singleShot(0, this, [&shown] {
        shown =
            Calculadora && Calculadora->isVisible() && Calculadora->windowTitle() == u"Calculadora";
        // Closing the window ends the loop, and FMXmain must then return 0.
        Calculadora->close();
    });
    QCOMPARE(FMXmain(), 0);
    QVERIFY(shown);
}

void TestAplicacion::qtTextsAreSpanish()
{
    // The error dialog's button and the network's messages come from Qt.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), u"Aceptar"_s);
    // This is the text tst_divisas expects in its refused-connection dialog, and the one
    // failingClickShowsOneDialog_data uses as a message.
    QCOMPARE(QCoreApplication::translate("QHttp", "Connection refused"), u"Conexión rechazada"_s);
}

// Builds the TestEnvironment before this test object, so every form above has its application.
CALC_TEST_MAIN(TestAplicacion)
#include "tst_aplicacion.moc"
