// The whole program in a process of its own, started as the test's child and
// worked from inside by timers: how it ends when its window is closed in the
// middle of a rate lookup, and how it reads back what it writes when the
// locale comes from the environment, as the program reads it at start-up.

#include "app/Numexa.h"
#include "platform/Application.h"
#include "tests/soap/FakeSoapServer.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/TestMain.h"
#include "window/Vista.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;
using calc::test::FakeSoapServer;
using calc::test::ScriptedAnswer;

namespace {

constexpr char closeDuringLookup[] = "--cierre-durante-la-consulta";
constexpr char arithmetic[] = "--aritmetica";

void say(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// What the child wrote, in lines ended by LF: Windows' C library ends them
// with CR LF.
QString lines(const QByteArray &output)
{
    return QString::fromUtf8(output).replace(u"\r\n"_s, u"\n"_s);
}

void click(const QString &key)
{
    QTest::mouseClick(
        Calculadora->findChild<TButton *>(calc::test::CalculatorDriver::buttonName(key)),
        Qt::LeftButton);
}

// The program's own application object, with what the child does once the
// event loop runs. An error dialog is written out instead of shown.
class ChildApplication : public TApplication
{
public:
    ChildApplication(int &argc, char **argv, std::function<void()> script)
        : TApplication(argc, argv)
        , m_script(std::move(script))
    {
        setErrorPresenter([](const QString &text) { say(u"diálogo: "_s + text); });
    }

    void Initialize() override
    {
        TApplication::Initialize();
        QTimer::singleShot(0, QCoreApplication::instance(), m_script);
    }

private:
    std::function<void()> m_script;
};

// Presses "€ » $", and closes the window once the file `marker` exists: the
// parent makes it when the service has the request.
int childClosesDuringLookup(int argc, char **argv, const QString &marker)
{
    calc::test::useBuildTreeHttpModule();
    ChildApplication application(argc, argv, [marker] {
        auto *poll = new QTimer(QCoreApplication::instance());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, marker] {
            if (!QFile::exists(marker))
                return;
            poll->stop();
            say(QGuiApplication::overrideCursor() ? u"cerrando, ocupado"_s : u"cerrando"_s);
            Calculadora->close();
        });
        poll->start(10);
        click(u"€>$"_s);
        say(u"terminada la tecla"_s);
    });
    const int code = FMXmain();
    say(u"fin"_s);
    return code;
}

// Works 1 / 3 = x 3 = and writes out what the display shows on the way.
int childCalculates(int argc, char **argv)
{
    ChildApplication application(argc, argv, [] {
        for (const QString &key : {u"1"_s, u"/"_s, u"3"_s, u"="_s})
            click(key);
        say(Calculadora->findChild<TEdit *>(u"Salida"_s)->text());
        for (const QString &key : {u"x"_s, u"3"_s, u"="_s})
            click(key);
        say(Calculadora->findChild<TEdit *>(u"Salida"_s)->text());
        Calculadora->close();
    });
    return FMXmain();
}

} // namespace

class TestPrograma : public QObject
{
    Q_OBJECT

private slots:
    void closingDuringALookupEndsTheProgram();
    void resultsReadBackWithTheLocalesSeparator();
};

void TestPrograma::closingDuringALookupEndsTheProgram()
{
    FakeSoapServer service;
    QVERIFY(service.isListening());
    service.play({ScriptedAnswer::silence()});
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString marker = directory.filePath(u"cierra"_s);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"CALCULADORA_DIVISAS_URL"_s, service.url());
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(closeDuringLookup), marker});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(service.requests().size(), 1, 30'000);

    QFile file(marker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 30'000);
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(lines(program.readAllStandardOutput()),
             u"cerrando, ocupado\nterminada la tecla\nfin\n"_s);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(elapsed < 1000, qPrintable(u"%1 ms"_s.arg(elapsed)));
    QCOMPARE(service.requests().size(), 1);
}

// Finding the separator in the locale is the program's own work at start-up,
// so the child gets the locale the way a user's session gives it.
void TestPrograma::resultsReadBackWithTheLocalesSeparator()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the locale is the user's regional setting, not LANG: the "
          "installer's test sets that");
#endif
    const QString separator = QLocale(u"ar_EG"_s).decimalPoint();
    QVERIFY2(separator != u"," && separator != u".", qPrintable(separator));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"ar_EG.UTF-8"_s);
    environment.insert(u"LANG"_s, u"ar_EG.UTF-8"_s);
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(arithmetic)});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 30'000);

    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(lines(program.readAllStandardOutput()),
             u"0"_s + separator + u"333333333333333\n0"_s + separator + u"999999999999999\n"_s);
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], closeDuringLookup) == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return childClosesDuringLookup(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 2 && std::strcmp(argv[1], arithmetic) == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return childCalculates(argc, argv);
    }
    calc::test::TestEnvironment environment(argc, argv);
    TestPrograma test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programa.moc"
