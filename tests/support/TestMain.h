#pragma once

#include "platform/Application.h"

#include <QStringList>
#include <QTest>

#include <memory>

namespace calc::test {

// Sets the process up as the program does: our TApplication with its Qt
// application, headless unless QT_QPA_PLATFORM is already set. Error dialogs
// are recorded instead of shown, so no test can block on one, and a guard
// closes any other modal window that opens and fails the test it opened in.
class TestEnvironment
{
public:
    TestEnvironment(int &argc, char **argv);
    ~TestEnvironment();

    // The exit code of the run whose Qt Test result is `result`: a failure
    // also when a dialog was left that no test took or failed on, which is
    // then reported with the test that showed it.
    int finish(int result);

private:
    std::unique_ptr<TApplication> m_application;
};

// Makes the program's SOAP posts load the HTTP module from the build tree, as
// a test is never installed. TestEnvironment does this; a child process that
// runs the program without it calls this first.
void useBuildTreeHttpModule();

// Texts of the error dialogs shown since the last call; the call empties it.
// A test that expects an error dialog takes it with this.
QStringList takeErrorDialogs();

// "Title: text" of the modal windows the guard had to close since the last
// call. Each has already failed the test it opened in.
QStringList takeUnexpectedModals();

// Fails the running test once for every error dialog that no test has taken,
// naming the test that showed it and the dialog's text, and forgets them. The
// calculator driver calls it whenever its window goes away, which for window
// tests is at the end of each test function; a suite that builds windows of
// its own calls it from cleanup().
void verifyNoDialogLeft();

} // namespace calc::test

#define CALC_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        calc::test::TestEnvironment environment(argc, argv);                                       \
        TestClass test;                                                                            \
        return environment.finish(QTest::qExec(&test, argc, argv));                                \
    }
