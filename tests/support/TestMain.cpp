/*
 * Sets up the process for the calculator tests and reports dialogs nobody expected.
 * TestEnvironment forces the offscreen platform unless one is chosen, points the HTTP transport at
 * the build tree's module, starts the application, and routes its error presenter into a list that
 * records each text with the test and row running at the time. takeErrorDialogs() lets a test
 * claim those texts; verifyNoDialogLeft() fails the running test for any left, and finish() prints
 * what remains at the end, with modals closed between tests, and turns a passing result into a
 * failure.
 */
#include "tests/support/TestMain.h"

#include "platform/soap/SoapHttpTransport.h"
#include "tests/support/ModalGuard.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace calc::test {

namespace {

struct ErrorDialog
{
    QString text;
    QString shownIn; // the test function and data row that was running
};

QList<ErrorDialog> errorDialogs;
ModalGuard *guard = nullptr;

QString runningTest()
{
    const char *function = QTest::currentTestFunction();
    if (!function)
        return u"(outside any test function)"_s;
    const char *row = QTest::currentDataTag();
    // Data-driven tests carry a row tag, giving for example name("row"); other tests give name().
    return row ? u"%1(\"%2\")"_s.arg(QLatin1StringView(function), QString::fromUtf8(row))
               : u"%1()"_s.arg(QLatin1StringView(function));
}

QString describe(const ErrorDialog &dialog)
{
    return u"an error dialog nobody expected, shown in %1: «%2»"_s.arg(dialog.shownIn, dialog.text);
}

} // namespace

TestEnvironment::TestEnvironment(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    useBuildTreeHttpModule();
    m_application = std::make_unique<TApplication>(argc, argv);
    m_application->Initialize();
    m_application->setErrorPresenter([](const QString &text) {
        // Recording replaces showing a dialog, so the message is kept together with where it
        // appeared.
        errorDialogs.append({text, runningTest()});
    });
    guard = new ModalGuard;
}

TestEnvironment::~TestEnvironment()
{
    delete std::exchange(guard, nullptr);
}

int TestEnvironment::finish(int result)
{
    QStringList left;
    for (const ErrorDialog &dialog : std::exchange(errorDialogs, {}))
        left.append(describe(dialog));
    if (guard) {
        for (const QString &modal : guard->takeUnreported())
            left.append(u"a modal window opened outside any test function: «%1»"_s.arg(modal));
    }
    for (const QString &failure : left)
        std::fprintf(stderr, "FAIL!  : %s\n", qPrintable(failure));
    // A result of 0 becomes 1 when anything is left; a nonzero result is kept.
    return left.isEmpty() ? result : qMax(result, 1);
}

void useBuildTreeHttpModule()
{
    setHttpTransportModule(QStringLiteral(CALC_TEST_HTTP_MODULE));
}

QStringList takeErrorDialogs()
{
    QStringList texts;
    for (const ErrorDialog &dialog : std::exchange(errorDialogs, {}))
        texts.append(dialog.text);
    return texts;
}

QStringList takeUnexpectedModals()
{
    return guard ? guard->take() : QStringList();
}

void verifyNoDialogLeft()
{
    // Between test functions nothing can be failed; finish() reports them.
    if (!QTest::currentTestFunction())
        return;
    for (const ErrorDialog &dialog : std::exchange(errorDialogs, {}))
        QTest::qFail(qPrintable(describe(dialog)), __FILE__, __LINE__);
}

} // namespace calc::test
