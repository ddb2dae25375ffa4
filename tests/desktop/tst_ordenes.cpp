// The program as started from a terminal: --version and --help answer
// without opening a window (and so without any display), anything else it
// does not know is refused, and with no display to open it says so in
// Spanish and ends with a failure instead of Qt's abort. Started for real, it
// loads what its window needs and nothing more.

#include "tests/support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The environment of a terminal with no graphical session: an ssh login, a
// text console, a service.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name :
         {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"XDG_SESSION_TYPE"_s})
        environment.remove(name);
    return environment;
}

} // namespace

class TestOrdenes : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void startsWithWhatTheWindowNeeds();
};

void TestOrdenes::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QStringList>("errors");

    const QStringList none;
    QTest::newRow("--version") << QStringList{u"--version"_s} << 0
                               << QStringList{u"Calculadora 1.0.0.0\n"_s} << none;
    QTest::newRow("-v") << QStringList{u"-v"_s} << 0 << QStringList{u"Calculadora 1.0.0.0\n"_s}
                        << none;
    QTest::newRow("--help in Spanish")
        << QStringList{u"--help"_s} << 0
        << QStringList{u"Uso: "_s, u"Opciones:"_s, u"--version"_s,
                       u"Muestra la versión de la calculadora y termina."_s}
        << none;
    QTest::newRow("an unknown option")
        << QStringList{u"--verison"_s} << 1 << none
        << QStringList{u"calculadora: Opción desconocida «verison»."_s};
    QTest::newRow("a file name") << QStringList{u"cuentas.txt"_s} << 1 << none
                                 << QStringList{u"argumento no esperado: «cuentas.txt»"_s};
    QTest::newRow("no display to open")
        << QStringList() << 1 << none
        << QStringList{u"calculadora: no se puede abrir la ventana: no hay ninguna pantalla "
                       u"gráfica disponible."_s,
                       u"Detalles:"_s};
    // Qt's own options pass, and reach Qt: this one names a display too.
    QTest::newRow("a display that is not there")
        << QStringList{u"-platform"_s, u"xcb"_s, u"-display"_s, u":9999"_s} << 1 << none
        << QStringList{u"no se puede abrir la ventana"_s, u":9999"_s};
}

void TestOrdenes::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, output);
    QFETCH(QStringList, errors);

    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(CALC_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(60'000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());

    // A crash or Qt's abort is never an answer.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == exitCode, qPrintable(err));
    for (const QString &expected : std::as_const(output))
        QVERIFY2(out.contains(expected), qPrintable(out));
    for (const QString &expected : std::as_const(errors))
        QVERIFY2(err.contains(expected), qPrintable(err));
    if (output.isEmpty())
        QCOMPARE(out, QString());
}

// Qt Network comes with the first currency key and Qt's Spanish texts with
// the first of them shown, not before; Qt Quick, QML, OpenGL, SVG and the
// form loader never.
void TestOrdenes::startsWithWhatTheWindowNeeds()
{
    if (!QFile::exists(u"/proc/self/maps"_s))
        QSKIP("the libraries a process has loaded are read from /proc");

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CALC_PROGRAM), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished();
    });
    const auto loaded = [&] {
        QFile maps(u"/proc/%1/maps"_s.arg(program.processId()));
        return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
    };

    // The backspace key's font is mapped once the keys have been laid out; a
    // moment later the window is on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(loaded().contains(u"NotoSansSymbols2"_s), 60'000);
    QTest::qWait(1000);
    QCOMPARE(program.state(), QProcess::Running);

    static const QRegularExpression unwanted(
        u"\\S*libQt6(Network|Quick|Qml|OpenGL|Svg|UiTools|Designer)\\S*|\\S*plugins/"
        u"(designer|imageformats|iconengines)/\\S*|\\S*/qtbase_\\w+\\.qm"_s);
    QStringList found;
    for (const QRegularExpressionMatch &match : unwanted.globalMatch(loaded()))
        if (!found.contains(match.captured()))
            found.append(match.captured());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u", "_s)));
}

CALC_TEST_MAIN(TestOrdenes)

#include "tst_ordenes.moc"
