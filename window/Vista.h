#pragma once

// The calculator window.
//
// How a click becomes a display text: the form definition (TCALCULADORA.ui)
// creates every control and names, for each key, the handler its click calls.
// A handler that needs a number reads the whole display text with
// leerPantalla(), hands that value and the stored operands to Matematica,
// and writes the result back as the whole display text with FloatToStr.
// Operands therefore travel through the display, and a value that has been
// shown keeps only the 15 digits it was shown with. The fields below are all
// the calculator's state; the flags say how the next key treats the display.
// An arithmetic error is written into the display and disables the lockable
// keys until CE or C. Anything a handler does not catch (a failed exchange-rate
// lookup) ends that click only and is shown in an error dialog by TForm.
// A currency key waits for its rate, for at most Divisa::PlazoPorConsulta;
// TForm runs clicks one at a time, and the windows drop the user's input
// while it waits (VentanasOcupadas), so nothing pressed meanwhile takes effect.
// A live rate comes with the date the service gives it: the key shows that
// date small in the display's top right corner (LabelFecha, opposite the "M")
// and has screen readers told it with the amount; the date stays while the
// display does, and any key that changes the display, or C and CE, takes it
// away.

#include "arithmetic/Negocio.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "rates/Datos.h"

#include <array>
#include <memory>
#include <optional>

class AnunciosPantalla;
class ColorLegible;

class TCalculadora : public TForm
{
    Q_OBJECT

public:
    // Scoped, so that `div` stays clear of the C library's div().
    enum class operacion { suma, resta, div, multi, igual, otro };

    explicit TCalculadora(QWidget *Owner = nullptr);
    ~TCalculadora() override;

    // The display text read as a number (leerTextoPantalla).
    double leerPantalla() const;

    void bloquearPantalla();
    void desbloquearPantalla();

private slots:
    void ButtonClick(QObject *Sender);
    void ButtonComaClick(QObject *Sender);
    void ButtonDelClick(QObject *Sender);
    void ButtonCEClick(QObject *Sender);
    void ButtonCClick(QObject *Sender);

    void ButtonOperacionClick(QObject *Sender);
    void ButtonIgualClick(QObject *Sender);
    void ButtonPorcentClick(QObject *Sender);
    void ButtonSignoClick(QObject *Sender);
    void ButtonRaizClick(QObject *Sender);
    void ButtonInverClick(QObject *Sender);

    void ButtonMCClick(QObject *Sender);
    void ButtonMRClick(QObject *Sender);
    void ButtonMSClick(QObject *Sender);
    void ButtonMmasClick(QObject *Sender);
    void ButtonMmenosClick(QObject *Sender);

    void ButtonDeEurosAClick(QObject *Sender);
    void ButtonAEurosClick(QObject *Sender);

private:
    void mostrar(double valor);
    // Shows a converted amount, with the date of its rate when there is one.
    void mostrarConversion(double valor, const std::optional<QDateTime> &publicado);
    void quitarFecha();
    // The rate of the currency key `Sender`; the windows take no input while
    // it is asked for.
    Divisa::Cambio consultarCambio(QObject *Sender);
    // The display now holds a finished value: the next digit replaces it and
    // the decimal key starts a new entry.
    void valorTerminado();
    void mostrarError(const QString &mensaje);
    // Completes the pending operation `op` on operador1 and operador2; false
    // when a division failed and its message is already on the display.
    bool calcular(operacion op);

    TButton *Button1;
    TButton *Button2;
    TButton *Button3;
    TButton *Button4;
    TButton *Button5;
    TButton *Button6;
    TButton *Button7;
    TButton *Button8;
    TButton *Button9;
    TButton *Button0;
    TButton *ButtonComa;
    TButton *ButtonIgual;
    TEdit *Salida;
    TButton *ButtonMas;
    TButton *ButtonMenos;
    TButton *ButtonPor;
    TButton *ButtonDiv;
    TButton *ButtonDel;
    TButton *ButtonCE;
    TButton *ButtonC;
    TButton *ButtonSigno;
    TButton *ButtonMC;
    TButton *ButtonMR;
    TButton *ButtonMS;
    TButton *ButtonMmas;
    TButton *ButtonMmenos;
    TLabel *LabelM;
    TButton *ButtonRaiz;
    TButton *ButtonPorcent;
    TButton *ButtonInver;
    TButton *Button10;
    TButton *ButtonEaLibras;
    TButton *ButtonEaY;
    TButton *ButtonEaP;
    TButton *ButtonDaE;
    TButton *ButtonLaE;
    TButton *ButtonYaE;
    TButton *ButtonPaE;
    TLabel *LabelFecha;

    // The keys an arithmetic error disables, in the order they are visited.
    std::array<TButton *, 26> teclasBloqueables;

    std::unique_ptr<Matematica> matematica;
    std::unique_ptr<Divisa> divisa;

    AnunciosPantalla *anuncios; // owned by Salida
    ColorLegible *colorFecha;   // owned by LabelFecha

    double operador1 = 0;      // left side of the pending operation, or the last result
    double operador2 = 0;      // right side, read from the display as the operation completes
    double operador2igual = 0; // right side that a repeated equals applies again
    double resultado = 0;
    double memoria = 0;
    bool limpia = false;           // the display holds a finished value (valorTerminado)
    bool decimal = false;          // the entry already has its decimal comma
    bool repite = false;           // the next equals repeats y with operador2igual
    operacion x = operacion::otro; // pending operation
    operacion y = operacion::otro; // operation a repeated equals applies
};

// The one calculator window, set when the application builds it.
extern TCalculadora *Calculadora;
