/*
 * Holds the one application object. Initialize makes the Qt application when none exists and
 * installs Qt's texts in Spanish. Run builds the forms recorded by CreateForm and shows the first.
 * HandleException sorts a failure into silence, the exception's message or a generic text, each
 * shown through present. Destruction undoes all this in the reverse order.
 */
#include "platform/Application.h"

#include "platform/Exception.h"
#include "platform/FloatToStr.h"
#include "platform/QtTranslation.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

#include <utility>

using namespace Qt::StringLiterals;

TApplication *Application = nullptr;

TApplication::TApplication(int &argc, char **argv)
    : m_argc(argc)
    , m_argv(argv)
{
    Application = this;
}

TApplication::~TApplication()
{
    // Windows go before the Qt application, the last one built first.
    while (!m_forms.empty()) {
        BuiltForm &form = m_forms.back();
        // The caller's pointer is cleared before its widget goes, so it never names a destroyed
        // window.
        form.forget();
        form.widget.reset();
        m_forms.pop_back();
    }
    // Only after every window is gone do the translator and then the Qt application go.
    m_qtTexts.reset();
    m_qtApplication.reset();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    if (!QCoreApplication::instance())
        m_qtApplication = std::make_unique<QApplication>(m_argc, m_argv);

    // Every text the user sees is Spanish, also those that come from Qt.
    m_qtTexts = std::make_unique<TQtTranslation>();
    QCoreApplication::installTranslator(m_qtTexts.get());
    FormatSettings = TFormatSettings::fromLocale(QLocale::system());
}

void TApplication::Run()
{
    for (auto &build : m_pending)
        m_forms.push_back(build());
    m_pending.clear();

    if (m_forms.empty())
        return;
    m_forms.front().widget->show();
    QApplication::exec();
}

QString TApplication::exceptionText(const QString &message)
{
    // Only a message ending in a character above '.' gets a period: "Sin datos" becomes "Sin
    // datos.", while one ending in "." or "!" (which sorts below it) is left as it is.
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void TApplication::ShowException(const Exception *E)
{
    present(exceptionText(E->Message()));
}

void TApplication::HandleException(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const EAbort &) {
        // Silent by design.
    } catch (const Exception &exception) {
        ShowException(&exception);
    } catch (const std::exception &exception) {
        const QString what = QString::fromUtf8(exception.what());
        present(what.isEmpty() ? u"Se ha producido un error inesperado."_s : what);
    } catch (...) {
        present(u"Se ha producido un error inesperado."_s);
    }
}

void TApplication::setErrorPresenter(ErrorPresenter presenter)
{
    m_presenter = std::move(presenter);
}

void TApplication::present(const QString &text)
{
    // A presenter set through setErrorPresenter replaces the modal box, so nothing blocks.
    if (m_presenter) {
        m_presenter(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, u"Error"_s, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
