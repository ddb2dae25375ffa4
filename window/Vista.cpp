// The form compiled by uic comes first: its setupUi() names its parameter
// after the form, Calculadora, which is also the name of the window's global.
#include "ui_TCALCULADORA.h"

#include "window/Vista.h"

#include "platform/FloatToStr.h"
#include "rates/Publicacion.h"
#include "resources/Icon.h"
#include "window/Accesibilidad.h"
#include "window/Contraste.h"
#include "window/FechaCambio.h"
#include "window/TextoPantalla.h"
#include "window/VentanasOcupadas.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

TCalculadora *Calculadora = nullptr;

namespace {

// Messages written into the display when an operation cannot be done.
const QString resultadoIndefinido = u"Resultado indefinido"_s;
const QString divisionPorCero = u"No se puede dividir por cero"_s;
const QString entradaNoValida = u"Entrada no válida"_s;

// The Tag of each operation key in the form.
enum class TeclaOperacion : int {
    // These values must match the Tag numbers of the operator keys in the form. They are numbered
    // differently from operacion, where div comes before multi, so ButtonOperacionClick maps them
    // through a switch and never by a cast.
    suma = 1,
    resta = 2,
    multi = 3,
    div = 4,
};

// The form, with what screen readers are told of its controls in place
// before the first of them exists.
void cargarFormulario(QWidget *ventana)
{
    // This comes before the form builds the controls, so each control is described to screen
    // readers from the moment it is created.
    instalarAccesibilidad();
    TForm::compiled<Ui::Calculadora>(ventana);
}

// Returns 0 for a sender that is not a TButton. No TeclaOperacion is 0, so such a sender selects
// the default case in ButtonOperacionClick.
int tagOf(const QObject *Sender)
{
    const auto *tecla = qobject_cast<const TButton *>(Sender);
    return tecla ? tecla->Tag() : 0;
}

} // namespace

// Members are built in declaration order, so every control is found before teclasBloqueables
// copies its pointer and before anuncios and colorFecha receive Salida and LabelFecha. The
// lockable list leaves out CE, C, Button10 and the seven currency keys, which stay enabled while
// an error is shown.
TCalculadora::TCalculadora(QWidget *Owner)
    : TForm(staticMetaObject, cargarFormulario, Owner)
    , Button1(Find<TButton>("Button1"))
    , Button2(Find<TButton>("Button2"))
    , Button3(Find<TButton>("Button3"))
    , Button4(Find<TButton>("Button4"))
    , Button5(Find<TButton>("Button5"))
    , Button6(Find<TButton>("Button6"))
    , Button7(Find<TButton>("Button7"))
    , Button8(Find<TButton>("Button8"))
    , Button9(Find<TButton>("Button9"))
    , Button0(Find<TButton>("Button0"))
    , ButtonComa(Find<TButton>("ButtonComa"))
    , ButtonIgual(Find<TButton>("ButtonIgual"))
    , Salida(Find<TEdit>("Salida"))
    , ButtonMas(Find<TButton>("ButtonMas"))
    , ButtonMenos(Find<TButton>("ButtonMenos"))
    , ButtonPor(Find<TButton>("ButtonPor"))
    , ButtonDiv(Find<TButton>("ButtonDiv"))
    , ButtonDel(Find<TButton>("ButtonDel"))
    , ButtonCE(Find<TButton>("ButtonCE"))
    , ButtonC(Find<TButton>("ButtonC"))
    , ButtonSigno(Find<TButton>("ButtonSigno"))
    , ButtonMC(Find<TButton>("ButtonMC"))
    , ButtonMR(Find<TButton>("ButtonMR"))
    , ButtonMS(Find<TButton>("ButtonMS"))
    , ButtonMmas(Find<TButton>("ButtonMmas"))
    , ButtonMmenos(Find<TButton>("ButtonMmenos"))
    , LabelM(Find<TLabel>("LabelM"))
    , ButtonRaiz(Find<TButton>("ButtonRaiz"))
    , ButtonPorcent(Find<TButton>("ButtonPorcent"))
    , ButtonInver(Find<TButton>("ButtonInver"))
    , Button10(Find<TButton>("Button10"))
    , ButtonEaLibras(Find<TButton>("ButtonEaLibras"))
    , ButtonEaY(Find<TButton>("ButtonEaY"))
    , ButtonEaP(Find<TButton>("ButtonEaP"))
    , ButtonDaE(Find<TButton>("ButtonDaE"))
    , ButtonLaE(Find<TButton>("ButtonLaE"))
    , ButtonYaE(Find<TButton>("ButtonYaE"))
    , ButtonPaE(Find<TButton>("ButtonPaE"))
    , LabelFecha(Find<TLabel>("LabelFecha"))
    , teclasBloqueables{Button1,    Button2,     Button3,      Button4,     Button5,
                        Button6,    Button7,     Button8,      Button9,     Button0,
                        ButtonComa, ButtonIgual, ButtonMas,    ButtonMenos, ButtonPor,
                        ButtonDiv,  ButtonDel,   ButtonSigno,  ButtonMC,    ButtonMR,
                        ButtonMS,   ButtonMmas,  ButtonMmenos, ButtonRaiz,  ButtonPorcent,
                        ButtonInver}
    , matematica(std::make_unique<Matematica>())
    , divisa(std::make_unique<Divisa>())
    , anuncios(new AnunciosPantalla(Salida))
    , colorFecha(new ColorLegible(LabelFecha, LabelFecha->property("Secondary").toBool()))
{
    setCalculadoraIcon(this);
    // Any change of the display text, typed or computed, takes the rate date away. For that reason
    // mostrarConversion sets the date only after the new amount is on the display.
    connect(Salida, &QLineEdit::textChanged, this, &TCalculadora::quitarFecha);
}

TCalculadora::~TCalculadora() = default;

double TCalculadora::leerPantalla() const
{
    return leerTextoPantalla(Salida->text());
}

void TCalculadora::mostrar(double valor)
{
    Salida->setText(FloatToStr(valor));
}

void TCalculadora::mostrarConversion(double valor, const std::optional<QDateTime> &publicado)
{
    // quitarFecha is also called explicitly here, so that a previous date goes away even when the
    // new text equals the old one and the display reports no change.
    if (!publicado) {
        mostrar(valor);
        quitarFecha();
        return;
    }
    // The age is counted against this machine's calendar date. An old rate turns the caption to
    // the warning colour.
    const FechaCambio fecha = FechaCambio::de(diaDelBce(*publicado), QDate::currentDate());
    // The display's change takes the last date away before this one comes.
    anuncios->mostrar(FloatToStr(valor), fecha.hablado);
    LabelFecha->setText(fecha.texto);
    LabelFecha->setAccessibleDescription(fecha.hablado);
    colorFecha->setAviso(fecha.viejo);
}

void TCalculadora::quitarFecha()
{
    LabelFecha->setText(QString()); // unlike clear(), tells screen readers
    LabelFecha->setAccessibleDescription(QString());
    colorFecha->setAviso(false);
}

void TCalculadora::valorTerminado()
{
    // limpia makes the next digit replace the display. Clearing decimal lets the comma key begin a
    // new entry as "0,".
    limpia = true;
    decimal = false;
}

void TCalculadora::mostrarError(const QString &mensaje)
{
    // The message also clears the rate date through the textChanged connection. limpia is left as
    // it was.
    Salida->setText(mensaje);
    bloquearPantalla();
}

void TCalculadora::bloquearPantalla()
{
    for (TButton *tecla : teclasBloqueables)
        tecla->setEnabled(false);
}

void TCalculadora::desbloquearPantalla()
{
    for (TButton *tecla : teclasBloqueables)
        tecla->setEnabled(true);
}

// Number entry

void TCalculadora::ButtonClick(QObject *Sender)
{
    // Only TButton senders are handled. The digit appended is the key's own caption text.
    const auto *tecla = qobject_cast<const TButton *>(Sender);
    if (!tecla)
        return;
    // A lone "0" is replaced rather than extended, so typing 5 gives "5" and not "05". "0," is not
    // "0", so typing 5 after it gives "0,5".
    if (Salida->text() == u"0" || limpia) {
        Salida->clear();
        limpia = false;
    }
    Salida->setText(Salida->text() + tecla->text());
}

void TCalculadora::ButtonComaClick(QObject *)
{
    // Each entry takes one comma. A second press is ignored until Del removes the comma or a new
    // entry starts.
    if (decimal)
        return;
    // A finished value is never extended with a comma: the new entry starts as "0,", as it does on
    // an empty display, so no number begins with the comma itself.
    if (limpia) {
        Salida->setText(u"0,"_s);
        limpia = false;
    } else if (!Salida->text().isEmpty()) {
        Salida->setText(Salida->text() + u',');
    } else {
        Salida->setText(u"0,"_s);
    }
    decimal = true;
}

void TCalculadora::ButtonDelClick(QObject *)
{
    // A finished value is not edited; a new entry has to begin first.
    if (limpia)
        return;
    QString texto = Salida->text();
    // Deleting the last character leaves "0" rather than an empty display, so "7" becomes "0".
    if (texto.size() == 1) {
        Salida->setText(u"0"_s);
        return;
    }
    // Deleting the comma lets the comma key work again: "3," becomes "3" with decimal false.
    if (texto.endsWith(u','))
        decimal = false;
    texto.chop(1);
    Salida->setText(texto);
}

void TCalculadora::ButtonCEClick(QObject *)
{
    // CE clears only the entry. operador1, the pending x and the repeat state are kept, so 5 + CE
    // 3 = still gives 8.
    decimal = false;
    limpia = false;
    Salida->setText(u"0"_s);
    quitarFecha();
    desbloquearPantalla();
}

void TCalculadora::ButtonCClick(QObject *)
{
    // C resets every operand, flag and pending operation. memoria and the M indicator are left as
    // they were.
    Salida->setText(u"0"_s);
    quitarFecha();
    operador1 = 0;
    operador2 = 0;
    resultado = 0;
    decimal = false;
    x = operacion::otro;
    limpia = false;
    repite = false;
    desbloquearPantalla();
}

// Operations

bool TCalculadora::calcular(operacion op)
{
    // igual and otro compute nothing and report success, so resultado keeps whatever it last held.
    switch (op) {
    case operacion::suma:
        resultado = matematica->sumar(operador1, operador2);
        break;
    case operacion::resta:
        resultado = matematica->restar(operador1, operador2);
        break;
    case operacion::multi:
        resultado = matematica->multiplicar(operador1, operador2);
        break;
    case operacion::div:
        // invalid_argument is shown as an undefined result and overflow_error as a division by
        // zero. In both cases resultado is not changed.
        try {
            resultado = matematica->dividir(operador1, operador2);
        } catch (const std::invalid_argument &) {
            mostrarError(resultadoIndefinido);
            return false;
        } catch (const std::overflow_error &) {
            mostrarError(divisionPorCero);
            return false;
        }
        break;
    case operacion::igual:
    case operacion::otro:
        break;
    }
    return true;
}

void TCalculadora::ButtonOperacionClick(QObject *Sender)
{
    // The first operator key stores the display as the left side. Each later operator key
    // completes the pending operation first, so 2 + 3 * shows 5 and keeps it as operador1.
    if (x == operacion::otro) {
        operador1 = leerPantalla();
    } else {
        operador2 = leerPantalla();
        // On failure x is left pending, and the message stays on the display with the lockable
        // keys disabled until CE or C.
        if (!calcular(x))
            return;
        mostrar(resultado);
        operador1 = resultado;
        operador2 = 0;
    }

    // The key's Tag chooses the next pending operation. Any other Tag leaves none pending, so the
    // next operator key starts over with the display as the left side.
    switch (static_cast<TeclaOperacion>(tagOf(Sender))) {
    case TeclaOperacion::suma:
        x = operacion::suma;
        break;
    case TeclaOperacion::resta:
        x = operacion::resta;
        break;
    case TeclaOperacion::multi:
        x = operacion::multi;
        break;
    case TeclaOperacion::div:
        x = operacion::div;
        break;
    default:
        x = operacion::otro;
        break;
    }
    valorTerminado();
    // An operator key ends a repeat chain, so the next equals completes the new pending operation.
    repite = false;
}

void TCalculadora::ButtonIgualClick(QObject *)
{
    // The first equals completes x and keeps it in y, with its right side in operador2igual. In 2
    // + 3 = = the first press shows 5, and the second adds 3 again to give 8.
    if (!repite) {
        operador2 = leerPantalla();
        if (!calcular(x))
            return;
        y = x;
        x = operacion::otro;
        operador1 = resultado;
        operador2igual = operador2;
        operador2 = 0;
        repite = true;
    } else {
        // Repeating applies the last operation to whatever the display shows
        // now: the previous result, or a number typed since.
        operador1 = leerPantalla();
        operador2 = operador2igual;
        if (!calcular(y))
            return;
    }
    mostrar(resultado);
    valorTerminado();
}

void TCalculadora::ButtonPorcentClick(QObject *)
{
    // The percentage stands on the display as the next second operand; it is
    // not a finished value, so a digit typed next extends it.
    mostrar(matematica->porcen(operador1, leerPantalla()));
}

void TCalculadora::ButtonSignoClick(QObject *)
{
    // A changed sign counts as a finished value, so a digit typed next starts a new number instead
    // of extending it.
    mostrar(matematica->negativo(leerPantalla()));
    valorTerminado();
}

void TCalculadora::ButtonRaizClick(QObject *)
{
    try {
        // Only overflow_error is caught here, and it is shown as an invalid entry. resultado
        // changes only when the root succeeds.
        resultado = matematica->raiz(leerPantalla());
    } catch (const std::overflow_error &) {
        mostrarError(entradaNoValida);
        return;
    }
    mostrar(resultado);
    valorTerminado();
}

void TCalculadora::ButtonInverClick(QObject *)
{
    try {
        // overflow_error is shown as a division by zero, as it is for the division key.
        resultado = matematica->inversa(leerPantalla());
    } catch (const std::overflow_error &) {
        mostrarError(divisionPorCero);
        return;
    }
    mostrar(resultado);
    valorTerminado();
}

// Memory

void TCalculadora::ButtonMCClick(QObject *)
{
    memoria = 0;
    LabelM->setText(QString()); // unlike clear(), tells screen readers
    valorTerminado();
}

void TCalculadora::ButtonMRClick(QObject *)
{
    // Only the display changes: a recalled value can still be extended like
    // a typed entry when one was being typed.
    mostrar(memoria);
    // decimal is cleared without setting limpia, so the comma key may append to the recalled text.
    // When the recalled value already has decimals, the reading of the display stops at that
    // second separator.
    decimal = false;
}

void TCalculadora::ButtonMSClick(QObject *)
{
    memoria = leerPantalla();
    LabelM->setText(u"M"_s);
    valorTerminado();
}

void TCalculadora::ButtonMmasClick(QObject *)
{
    memoria = matematica->sumar(memoria, leerPantalla());
    valorTerminado();
    LabelM->setText(u"M"_s);
}

void TCalculadora::ButtonMmenosClick(QObject *)
{
    memoria = matematica->restar(memoria, leerPantalla());
    valorTerminado();
    LabelM->setText(u"M"_s);
}

// Currencies. A key's Tag is its OpcionDivisa. A failed rate lookup is not
// caught: it ends the click before anything has changed, the date shown
// included, and reaches the error dialog.

void TCalculadora::ButtonDeEurosAClick(QObject *Sender)
{
    const double cantidad = leerPantalla();
    const Divisa::Cambio cambio = consultarCambio(Sender);
    mostrarConversion(matematica->cambiaOtro(cambio.valor, cantidad), cambio.publicado);
    // The value is marked finished after the display changes, so the next digit replaces the
    // converted amount.
    valorTerminado();
}

void TCalculadora::ButtonAEurosClick(QObject *Sender)
{
    const double cantidad = leerPantalla();
    const Divisa::Cambio cambio = consultarCambio(Sender);
    mostrarConversion(matematica->cambiaaEuros(cambio.valor, cantidad), cambio.publicado);
    valorTerminado();
}

Divisa::Cambio TCalculadora::consultarCambio(QObject *Sender)
{
    // ocupadas lives until the return, so input stays blocked and the busy cursor shows only while
    // recuperaCambio runs. Its destructor also runs when the lookup throws.
    const VentanasOcupadas ocupadas;
    return divisa->recuperaCambio(tagOf(Sender));
}
