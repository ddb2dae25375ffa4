/*
 * Creates the calculator form, runs the event loop and shows any exception that escapes through
 * the application object; the result is always 0.
 */
#include "app/Numexa.h"

#include "platform/Application.h"
#include "platform/Exception.h"
#include "window/Vista.h"

extern "C" int FMXmain()
{
    try {
        Application->Initialize();
        Application->CreateForm(Calculadora);
        Application->Run();
    } catch (Exception &exception) {
        Application->ShowException(&exception);
    } catch (...) {
        try {
            // Anything thrown that is not an Exception becomes one with an empty message, so
            // ShowException still has an object to show.
            throw Exception(QString());
        } catch (Exception &exception) {
            Application->ShowException(&exception);
        }
    }
    return 0;
}
