#pragma once

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class Exception;
class QApplication;
class TQtTranslation;

// The application object: it owns the Qt application and every window it
// builds, runs the event loop, and is where a failure that escapes a click
// ends up and is shown to the user.
class TApplication
{
public:
    // Shows one error text modally; replaced by tests, which must not block.
    using ErrorPresenter = std::function<void(const QString &text)>;

    TApplication(int &argc, char **argv);
    virtual ~TApplication();

    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Creates the Qt application (unless one exists already), gives Qt's own
    // texts in Spanish and reads the user's format settings.
    virtual void Initialize();

    // Records a window to build when Run starts; `reference` receives it then,
    // and is set back to null when the application destroys the window.
    template <class Form>
    void CreateForm(Form *&reference)
    {
        m_pending.push_back([&reference] {
            auto form = std::make_unique<Form>(nullptr);
            reference = form.get();
            return BuiltForm{std::move(form), [&reference] { reference = nullptr; }};
        });
    }

    // Builds the recorded windows, shows the first and runs the event loop
    // until it is closed.
    virtual void Run();

    // Shows the message of `E` in a modal error dialog, completed with a final
    // "." unless it already ends in "." or a character below it.
    void ShowException(const Exception *E);

    // The guard around every click: an EAbort is dropped, an Exception shown
    // by ShowException, anything else by a generic error message.
    void HandleException(std::exception_ptr failure);

    void setErrorPresenter(ErrorPresenter presenter);

private:
    // The text ShowException shows for a message.
    static QString exceptionText(const QString &message);

    struct BuiltForm
    {
        std::unique_ptr<QWidget> widget;
        std::function<void()> forget; // clears the reference given to CreateForm
    };

    void present(const QString &text);

    int &m_argc;
    char **m_argv;
    std::unique_ptr<QApplication> m_qtApplication;
    std::unique_ptr<TQtTranslation> m_qtTexts;
    std::vector<std::function<BuiltForm()>> m_pending;
    std::vector<BuiltForm> m_forms;
    ErrorPresenter m_presenter;
};

// The one application object; it exists from the start of main.
extern TApplication *Application;
