// The yardstick of the start-up benchmark: a plain Qt Widgets program that
// builds a window with the calculator's 38 controls in code, with the same
// geometry, captions, accessible names, fonts, styles and tab order, and
// nothing else: no form definition, no icon, no translation, no network. It
// is what the calculator would cost if it were only its window.
//
// Built a second time with CALC_BENCH_LINK_NETWORK, it also links Qt Network,
// without using it: the difference between the two is what loading that
// library at start would cost, which the calculator puts off until its first
// currency key.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#ifdef CALC_BENCH_LINK_NETWORK
#include <QNetworkAccessManager>
#endif

#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Key
{
    const char16_t *text;
    int x, y, w, h;
    const char16_t *accessibleName;
};

// In the order the window lists them; the display and the indicator sit
// between the keys at their places in that order.
// clang-format off
const Key keysBeforeDisplay[] = {
    {u"1", 16, 160, 41, 41, u"1"},
    {u"2", 64, 160, 41, 41, u"2"},
    {u"3", 112, 160, 41, 41, u"3"},
    {u"4", 16, 208, 41, 41, u"4"},
    {u"5", 64, 208, 41, 41, u"5"},
    {u"6", 112, 208, 41, 41, u"6"},
    {u"7", 16, 256, 41, 41, u"7"},
    {u"8", 64, 256, 41, 41, u"8"},
    {u"9", 112, 256, 41, 41, u"9"},
    {u"0", 16, 304, 89, 41, u"0"},
    {u".", 112, 304, 41, 41, u"Coma decimal"},
    {u"=", 208, 256, 41, 89, u"Igual"},
};
const Key keysBeforeIndicator[] = {
    {u"+", 160, 160, 41, 41, u"Más"},
    {u"-", 160, 208, 41, 41, u"Menos"},
    {u"x", 160, 256, 41, 41, u"Por"},
    {u"/", 160, 304, 41, 41, u"Entre"},
    {u"⭠", 16, 112, 41, 41, u"Retroceso"},
    {u"CE", 64, 112, 41, 41, u"Borrar entrada"},
    {u"C", 112, 112, 41, 41, u"Borrar"},
    {u"+|-", 160, 112, 41, 41, u"Cambiar signo"},
    {u"MC", 16, 64, 41, 41, u"Borrar memoria"},
    {u"MR", 64, 64, 41, 41, u"Recuperar memoria"},
    {u"MS", 112, 64, 41, 41, u"Guardar en memoria"},
    {u"M+", 160, 64, 41, 41, u"Sumar a memoria"},
    {u"M-", 208, 64, 41, 41, u"Restar de memoria"},
};
const Key keysAfterIndicator[] = {
    {u"√", 208, 112, 41, 41, u"Raíz cuadrada"},
    {u"%", 208, 160, 41, 41, u"Porcentaje"},
    {u"1/χ", 208, 208, 41, 41, u"Inverso"},
    {u"€ » $", 16, 368, 41, 33, u"Euros a dólares"},
    {u"€ » £", 64, 368, 41, 33, u"Euros a libras"},
    {u"€ » ¥", 16, 408, 41, 33, u"Euros a yenes"},
    {u"€ » pts", 64, 408, 41, 33, u"Euros a pesetas"},
    {u"$ » €", 160, 368, 41, 33, u"Dólares a euros"},
    {u"£ » €", 208, 368, 41, 33, u"Libras a euros"},
    {u"¥ » €", 160, 408, 41, 33, u"Yenes a euros"},
    {u"pts » €", 208, 408, 41, 33, u"Pesetas a euros"},
};
// clang-format on

// The keys' captions in the order Tab visits them.
const char16_t *const tabOrder[] = {
    u"/",       u"x",     u"-",     u"+",       u"M-",    u"=",     u"9",     u".",     u"6",
    u"0",       u"8",     u"3",     u"7",       u"5",     u"2",     u"4",     u"M+",    u"1/χ",
    u"%",       u"√",     u"+|-",   u"MS",      u"C",     u"MR",    u"CE",    u"MC",    u"⭠",
    u"€ » pts", u"€ » £", u"€ » ¥", u"pts » €", u"£ » €", u"¥ » €", u"$ » €", u"€ » $", u"1",
};

QPushButton *addKey(QWidget *window, const Key &key, std::vector<QPushButton *> &keys)
{
    auto *button = new QPushButton(QString::fromUtf16(key.text), window);
    button->setGeometry(key.x, key.y, key.w, key.h);
    button->setAutoDefault(false);
    button->setAccessibleName(QString::fromUtf16(key.accessibleName));
    keys.push_back(button);
    return button;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef CALC_BENCH_LINK_NETWORK
    // One reference is enough for the linker to keep the library.
    if (argc < 0)
        return QNetworkAccessManager::staticMetaObject.methodCount();
#endif
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(u"Calculadora"_s);
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint);
    window.setFixedSize(266, 456);
    QFont pixels = window.font();
    pixels.setPixelSize(12);
    window.setFont(pixels);

    std::vector<QPushButton *> keys;
    for (const Key &key : keysBeforeDisplay)
        addKey(&window, key, keys);

    auto *display = new QLineEdit(u"0"_s, &window);
    display->setGeometry(16, 8, 233, 41);
    QFont displayFont = display->font();
    displayFont.setPixelSize(16);
    display->setFont(displayFont);
    display->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    display->setReadOnly(true);
    display->setFocusPolicy(Qt::NoFocus);
    display->setAccessibleName(u"Pantalla"_s);

    for (const Key &key : keysBeforeIndicator) {
        QPushButton *button = addKey(&window, key, keys);
        if (button->text() == u"⭠") {
            QFont arrow(u"Noto Sans Symbols2"_s);
            arrow.setPixelSize(27);
            button->setFont(arrow);
        }
    }

    auto *indicator = new QLabel(&window);
    indicator->setGeometry(24, 8, 25, 25);
    indicator->setForegroundRole(QPalette::PlaceholderText);

    for (const Key &key : keysAfterIndicator) {
        QPushButton *button = addKey(&window, key, keys);
        if (button->text() == u"√")
            button->setFont(QFont(u"Noto Sans Math"_s));
    }

    QWidget *previous = nullptr;
    for (const char16_t *caption : tabOrder) {
        for (QPushButton *key : keys) {
            if (key->text() == QStringView(caption)) {
                if (previous)
                    QWidget::setTabOrder(previous, key);
                previous = key;
                break;
            }
        }
    }

    window.show();
    return QApplication::exec();
}
