#include "tests/support/TestMain.h"

#include "tests/support/ModalGuard.h"

namespace calc::test {

namespace {
QStringList errorDialogs;
ModalGuard *guard = nullptr;
} // namespace

TestEnvironment::TestEnvironment(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    m_application = std::make_unique<TApplication>(argc, argv);
    m_application->Initialize();
    m_application->setErrorPresenter([](const QString &text) { errorDialogs.append(text); });
    guard = new ModalGuard;
}

TestEnvironment::~TestEnvironment()
{
    delete std::exchange(guard, nullptr);
}

QStringList takeErrorDialogs()
{
    return std::exchange(errorDialogs, {});
}

QStringList takeUnexpectedModals()
{
    return guard ? guard->take() : QStringList();
}

} // namespace calc::test
