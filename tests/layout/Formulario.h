/*
 * Holds the expected form as a single static table that a layout test can compare with the built
 * window, entry by entry and in order.
 */
#pragma once

// The calculator's form as it must come out of its definition: every control
// in the order the definition lists it (which is also the order in which
// later controls are drawn over earlier ones).

#include <QRect>
#include <QString>

#include <array>

namespace calc::test {

struct ControlEsperado
{
    // The object name of the control.
    const char16_t *name;
    // The class name as the definition gives it: TButton, TEdit or TLabel.
    const char *kind;
    // x, y, width and height. The 41-pixel keys sit on a 48-pixel grid (x at 16, 64, 112, 160 and
    // 208), so Button0 at 89 = 41 + 48 wide spans two columns, and ButtonIgual spans two rows the
    // same way.
    QRect geometry;
    // The shown text. Both labels have an empty caption here.
    const char16_t *caption;
    // Non-zero values number buttons that share a handler or a sequence: 1 to 7 for the operations
    // and for root, percent and inverse, and 1 to 4 for the currencies in each direction. Every
    // other control has 0.
    int tag;
    // The two labels have -1 because they are outside the chain. The other 37 controls take each
    // value from 0 to 36 exactly once, so focus starts at ButtonDiv (0) and ends at the display
    // Salida (36).
    int tab;                 // position in the focus chain of the keys and the display
    const char16_t *handler; // empty for controls that take no clicks
    // The name given to accessibility tools, in words for the symbol keys. It is empty for the
    // labels.
    const char16_t *accessibleName;
};

// Returns a function-local static that is built once, on the first call, so every caller sees the
// same array. With fewer than 39 initializers, the remaining entries would hold null pointers and
// empty rectangles; with more than 39, the code would not compile.
inline const std::array<ControlEsperado, 39> &formularioEsperado()
{
    // clang-format off
    static const std::array<ControlEsperado, 39> controles{{
        {u"Button1", "TButton", {16, 160, 41, 41}, u"1", 0, 35, u"ButtonClick", u"1"},
        {u"Button2", "TButton", {64, 160, 41, 41}, u"2", 0, 14, u"ButtonClick", u"2"},
        {u"Button3", "TButton", {112, 160, 41, 41}, u"3", 0, 11, u"ButtonClick", u"3"},
        {u"Button4", "TButton", {16, 208, 41, 41}, u"4", 0, 15, u"ButtonClick", u"4"},
        {u"Button5", "TButton", {64, 208, 41, 41}, u"5", 0, 13, u"ButtonClick", u"5"},
        {u"Button6", "TButton", {112, 208, 41, 41}, u"6", 0, 8, u"ButtonClick", u"6"},
        {u"Button7", "TButton", {16, 256, 41, 41}, u"7", 0, 12, u"ButtonClick", u"7"},
        {u"Button8", "TButton", {64, 256, 41, 41}, u"8", 0, 10, u"ButtonClick", u"8"},
        {u"Button9", "TButton", {112, 256, 41, 41}, u"9", 0, 6, u"ButtonClick", u"9"},
        {u"Button0", "TButton", {16, 304, 89, 41}, u"0", 0, 9, u"ButtonClick", u"0"},
        {u"ButtonComa", "TButton", {112, 304, 41, 41}, u".", 0, 7, u"ButtonComaClick", u"Coma decimal"},
        {u"ButtonIgual", "TButton", {208, 256, 41, 89}, u"=", 0, 5, u"ButtonIgualClick", u"Igual"},
        {u"Salida", "TEdit", {16, 8, 233, 41}, u"0", 0, 36, u"", u"Pantalla"},
        {u"ButtonMas", "TButton", {160, 160, 41, 41}, u"+", 1, 3, u"ButtonOperacionClick", u"Más"},
        {u"ButtonMenos", "TButton", {160, 208, 41, 41}, u"-", 2, 2, u"ButtonOperacionClick", u"Menos"},
        {u"ButtonPor", "TButton", {160, 256, 41, 41}, u"x", 3, 1, u"ButtonOperacionClick", u"Por"},
        {u"ButtonDiv", "TButton", {160, 304, 41, 41}, u"/", 4, 0, u"ButtonOperacionClick", u"Entre"},
        {u"ButtonDel", "TButton", {16, 112, 41, 41}, u"\u2B60", 0, 26, u"ButtonDelClick", u"Retroceso"},
        {u"ButtonCE", "TButton", {64, 112, 41, 41}, u"CE", 0, 24, u"ButtonCEClick", u"Borrar entrada"},
        {u"ButtonC", "TButton", {112, 112, 41, 41}, u"C", 0, 22, u"ButtonCClick", u"Borrar"},
        {u"ButtonSigno", "TButton", {160, 112, 41, 41}, u"+|-", 0, 20, u"ButtonSignoClick", u"Cambiar signo"},
        {u"ButtonMC", "TButton", {16, 64, 41, 41}, u"MC", 0, 25, u"ButtonMCClick", u"Borrar memoria"},
        {u"ButtonMR", "TButton", {64, 64, 41, 41}, u"MR", 0, 23, u"ButtonMRClick", u"Recuperar memoria"},
        {u"ButtonMS", "TButton", {112, 64, 41, 41}, u"MS", 0, 21, u"ButtonMSClick", u"Guardar en memoria"},
        {u"ButtonMmas", "TButton", {160, 64, 41, 41}, u"M+", 0, 16, u"ButtonMmasClick", u"Sumar a memoria"},
        {u"ButtonMmenos", "TButton", {208, 64, 41, 41}, u"M-", 0, 4, u"ButtonMmenosClick", u"Restar de memoria"},
        {u"LabelM", "TLabel", {24, 8, 25, 25}, u"", 0, -1, u"", u""},
        {u"LabelFecha", "TLabel", {56, 8, 187, 20}, u"", 0, -1, u"", u""},
        {u"ButtonRaiz", "TButton", {208, 112, 41, 41}, u"\u221A", 5, 19, u"ButtonRaizClick", u"Raíz cuadrada"},
        {u"ButtonPorcent", "TButton", {208, 160, 41, 41}, u"%", 6, 18, u"ButtonPorcentClick", u"Porcentaje"},
        {u"ButtonInver", "TButton", {208, 208, 41, 41}, u"1/\u03C7", 7, 17, u"ButtonInverClick", u"Inverso"},
        {u"Button10", "TButton", {16, 368, 41, 33}, u"€ » $", 1, 34, u"ButtonDeEurosAClick", u"Euros a dólares"},
        {u"ButtonEaLibras", "TButton", {64, 368, 41, 33}, u"€ » £", 2, 28, u"ButtonDeEurosAClick", u"Euros a libras"},
        {u"ButtonEaY", "TButton", {16, 408, 41, 33}, u"€ » ¥", 3, 29, u"ButtonDeEurosAClick", u"Euros a yenes"},
        {u"ButtonEaP", "TButton", {64, 408, 41, 33}, u"€ » pts", 4, 27, u"ButtonDeEurosAClick", u"Euros a pesetas"},
        {u"ButtonDaE", "TButton", {160, 368, 41, 33}, u"$ » €", 1, 33, u"ButtonAEurosClick", u"Dólares a euros"},
        {u"ButtonLaE", "TButton", {208, 368, 41, 33}, u"£ » €", 2, 31, u"ButtonAEurosClick", u"Libras a euros"},
        {u"ButtonYaE", "TButton", {160, 408, 41, 33}, u"¥ » €", 3, 32, u"ButtonAEurosClick", u"Yenes a euros"},
        {u"ButtonPaE", "TButton", {208, 408, 41, 33}, u"pts » €", 4, 30, u"ButtonAEurosClick", u"Pesetas a euros"},
    }};
    // clang-format on
    return controles;
}

} // namespace calc::test
