// The yardstick of the start-up benchmark: a plain Qt Widgets program that
// builds a window with the calculator's 38 controls in code, with the same
// geometry, captions, fonts, styles and tab order, and nothing else: no form
// definition, no icon, no translation, no network. It is what the calculator
// would cost if it were only its window.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Key
{
    const char16_t *text;
    int x, y, w, h;
};

// In the order the window lists them; the display and the indicator sit
// between the keys at their places in that order.
const Key keysBeforeDisplay[] = {
    {u"1", 16, 160, 41, 41}, {u"2", 64, 160, 41, 41},  {u"3", 112, 160, 41, 41},
    {u"4", 16, 208, 41, 41}, {u"5", 64, 208, 41, 41},  {u"6", 112, 208, 41, 41},
    {u"7", 16, 256, 41, 41}, {u"8", 64, 256, 41, 41},  {u"9", 112, 256, 41, 41},
    {u"0", 16, 304, 89, 41}, {u".", 112, 304, 41, 41}, {u"=", 208, 256, 41, 89},
};
const Key keysBeforeIndicator[] = {
    {u"+", 160, 160, 41, 41}, {u"-", 160, 208, 41, 41},   {u"x", 160, 256, 41, 41},
    {u"/", 160, 304, 41, 41}, {u"⭠", 16, 112, 41, 41},  {u"CE", 64, 112, 41, 41},
    {u"C", 112, 112, 41, 41}, {u"+|-", 160, 112, 41, 41}, {u"MC", 16, 64, 41, 41},
    {u"MR", 64, 64, 41, 41},  {u"MS", 112, 64, 41, 41},   {u"M+", 160, 64, 41, 41},
    {u"M-", 208, 64, 41, 41},
};
const Key keysAfterIndicator[] = {
    {u"√", 208, 112, 41, 41},      {u"%", 208, 160, 41, 41},       {u"1/χ", 208, 208, 41, 41},
    {u"€ » $", 16, 368, 41, 33},   {u"€ » £", 64, 368, 41, 33},    {u"€ » ¥", 16, 408, 41, 33},
    {u"€ » pts", 64, 408, 41, 33}, {u"$ » €", 160, 368, 41, 33},   {u"£ » €", 208, 368, 41, 33},
    {u"¥ » €", 160, 408, 41, 33},  {u"pts » €", 208, 408, 41, 33},
};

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
    keys.push_back(button);
    return button;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(u"Calculadora"_s);
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint);
    window.setFixedSize(266, 456);

    std::vector<QPushButton *> keys;
    for (const Key &key : keysBeforeDisplay)
        addKey(&window, key, keys);

    auto *display = new QLineEdit(u"0"_s, &window);
    display->setGeometry(16, 8, 233, 41);
    display->setEnabled(false);
    display->setStyleSheet(u"font-size: 16px;"_s);
    display->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    display->setReadOnly(true);
    display->setFocusPolicy(Qt::NoFocus);

    for (const Key &key : keysBeforeIndicator) {
        QPushButton *button = addKey(&window, key, keys);
        if (button->text() == u"⭠")
            button->setFont(QFont(u"Noto Sans Symbols2"_s, 20));
    }

    auto *indicator = new QLabel(&window);
    indicator->setGeometry(24, 8, 25, 25);
    indicator->setStyleSheet(u"color: rgb(105, 105, 105);"_s);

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
