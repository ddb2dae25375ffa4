#pragma once

#include "platform/Application.h"

#include <QStringList>
#include <QTest>

#include <memory>

namespace calc::test {

// Sets the process up as the program does: our TApplication with its Qt
// application, headless unless QT_QPA_PLATFORM is already set. Error dialogs
// are recorded instead of shown, so no test can block on one, and a guard
// closes (and records) any other modal window that opens.
class TestEnvironment
{
public:
    TestEnvironment(int &argc, char **argv);
    ~TestEnvironment();

private:
    std::unique_ptr<TApplication> m_application;
};

// Texts of the error dialogs shown since the last call; the call empties it.
QStringList takeErrorDialogs();

// Titles of modal windows the guard had to close since the last call.
QStringList takeUnexpectedModals();

} // namespace calc::test

#define CALC_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        calc::test::TestEnvironment environment(argc, argv);                                       \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
