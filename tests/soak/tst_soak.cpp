// Random clicks on the real window, checked after every one of them: no
// dialog; the lock and the error messages go together; every key that
// computes shows what the calculator's rules give for the value on the display
// before it; and what the window reads from the display is the number the
// display shows.
//
// CALCULADORA_SOAK_SEED replays a run (its seed is printed at the start and in
// any failure); CALCULADORA_SOAK_CLICKS changes the number of clicks.

#include "arithmetic/Negocio.h"
#include "platform/FloatToStr.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/TestMain.h"
#include "window/TextoPantalla.h"

#include <QApplication>
#include <QRegularExpression>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <stdexcept>

using namespace Qt::StringLiterals;
using calc::test::CalculatorDriver;

namespace {

const QString resultadoIndefinido = u"Resultado indefinido"_s;
const QString divisionPorCero = u"No se puede dividir por cero"_s;
const QString entradaNoValida = u"Entrada no válida"_s;

bool isErrorText(const QString &text)
{
    return text == resultadoIndefinido || text == divisionPorCero || text == entradaNoValida;
}

// The currency keys that ask the rate service; the peseta keys stay in.
const QStringList liveCurrencyKeys{u"Button10"_s,  u"ButtonEaLibras"_s, u"ButtonEaY"_s,
                                   u"ButtonDaE"_s, u"ButtonLaE"_s,      u"ButtonYaE"_s};

constexpr double pesetasPerEuro = 166.386;

// The number a display text shows, as a user reads it, worked out apart from
// the window's reading: the number at the start of the text, with "," or the
// locale's separator as the decimal mark (a second one ends it), an optional
// exponent ("E" with no digits is no exponent), "-INF" minus infinity, and 0
// for anything else ("INF" and "NAN" without a sign are no numbers). In long
// double, so that texts just beyond the largest double stay finite here.
long double shownValue(const QString &text, QChar separator)
{
    qsizetype i = 0;
    const bool negative = text.startsWith(u'-');
    if (negative)
        ++i;
    if (negative && QStringView(text).sliced(i).startsWith(u"INF"))
        return -HUGE_VALL;
    std::string number = negative ? "-" : "";
    bool digits = false;
    bool mark = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            number += char(c.unicode());
            digits = true;
        } else if ((c == u',' || c == separator) && !mark) {
            number += '.';
            mark = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    if (i < text.size() && text[i] == u'E') {
        std::string exponent = "e";
        qsizetype j = i + 1;
        if (j < text.size() && text[j] == u'-')
            exponent += text[j++].toLatin1();
        const qsizetype first = j;
        for (; j < text.size() && text[j].isDigit() && text[j].unicode() < 128; ++j)
            exponent += text[j].toLatin1();
        if (j > first)
            number += exponent;
    }
    long double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Typed digits after a shown exponent can take it far out of range.
    if (error == std::errc::result_out_of_range) {
        if (number.find("e-") != std::string::npos)
            return 0;
        return negative ? -HUGE_VALL : HUGE_VALL;
    }
    return value;
}

// What the keys can leave on the display besides an error message: a number,
// or a number being edited. Digits and commas are typed after a value that
// the decimal key, % or MR left open for typing ("0,01,"), and backspace cuts
// any such value short ("1,5E-", a lone "-", even "IN" of "INF").
QRegularExpression displayTextPattern(QChar separator)
{
    const QString mark = QRegularExpression::escape(QString(separator));
    return QRegularExpression(
        u"^(-?([0-9]+([,%1][0-9]*)?(E-?[0-9]*)?)?|-?I(NF?)?|N(AN?)?)[0-9,]*$"_s.arg(mark));
}

// The calculator's rules, as the user's guide gives them, kept on values: a
// key that computes takes the value on the display before it (read as the
// window reads it), the keys that type edit the text before it. It says what
// the display must show after each key.
class Calculator
{
public:
    struct Expected
    {
        QString text;
        bool rendered = false; // a number written by the calculator
    };

    bool locked() const { return m_locked; }

    Expected click(const QString &key, const QString &before)
    {
        const double shown = leerTextoPantalla(before);
        if (key.size() == 7 && key.startsWith(u"Button") && key.back().isDigit())
            return digit(key.back(), before);
        if (key == u"ButtonComa")
            return comma(before);
        if (key == u"ButtonDel")
            return backspace(before);
        if (key == u"ButtonCE") {
            m_locked = m_comma = m_finished = false;
            return {u"0"_s};
        }
        if (key == u"ButtonC") {
            m_locked = m_comma = m_finished = m_repeat = false;
            m_first = m_result = 0;
            m_pending = Op::none;
            return {u"0"_s};
        }
        if (key == u"ButtonMas")
            return operation(Op::add, shown, before);
        if (key == u"ButtonMenos")
            return operation(Op::sub, shown, before);
        if (key == u"ButtonPor")
            return operation(Op::mul, shown, before);
        if (key == u"ButtonDiv")
            return operation(Op::div, shown, before);
        if (key == u"ButtonIgual")
            return equals(shown);
        // A percentage is not finished: the next digit extends it.
        if (key == u"ButtonPorcent")
            return number(m_math.porcen(m_first, shown));
        if (key == u"ButtonSigno")
            return finished(number(m_math.negativo(shown)));
        if (key == u"ButtonRaiz") {
            if (shown < 0)
                return error(entradaNoValida);
            m_result = m_math.raiz(shown);
            return finished(number(m_result));
        }
        if (key == u"ButtonInver") {
            if (shown == 0)
                return error(divisionPorCero);
            m_result = m_math.inversa(shown);
            return finished(number(m_result));
        }
        if (key == u"ButtonMC") {
            m_memory = 0;
            return finished({before});
        }
        // A recalled value can be extended like the entry it replaces.
        if (key == u"ButtonMR") {
            m_comma = false;
            return number(m_memory);
        }
        if (key == u"ButtonMS") {
            m_memory = shown;
            return finished({before});
        }
        if (key == u"ButtonMmas") {
            m_memory = m_math.sumar(m_memory, shown);
            return finished({before});
        }
        if (key == u"ButtonMmenos") {
            m_memory = m_math.restar(m_memory, shown);
            return finished({before});
        }
        if (key == u"ButtonEaP")
            return finished(number(m_math.cambiaOtro(pesetasPerEuro, shown)));
        if (key == u"ButtonPaE")
            return finished(number(m_math.cambiaaEuros(pesetasPerEuro, shown)));
        QTest::qFail(qPrintable(u"no rule for key %1"_s.arg(key)), __FILE__, __LINE__);
        return {before};
    }

private:
    enum class Op { none, add, sub, mul, div };

    static Expected number(double value) { return {FloatToStr(value), true}; }

    // The display now holds a finished value: the next digit replaces it.
    Expected finished(const Expected &expected)
    {
        m_finished = true;
        m_comma = false;
        return expected;
    }

    Expected error(const QString &message)
    {
        m_locked = true;
        return {message};
    }

    Expected digit(QChar digit, const QString &before)
    {
        if (before == u"0" || m_finished) {
            m_finished = false;
            return {QString(digit)};
        }
        return {before + digit};
    }

    Expected comma(const QString &before)
    {
        if (m_comma)
            return {before};
        m_comma = true;
        if (m_finished || before.isEmpty()) {
            m_finished = false;
            return {u"0,"_s};
        }
        return {before + u','};
    }

    Expected backspace(const QString &before)
    {
        if (m_finished)
            return {before};
        if (before.size() == 1)
            return {u"0"_s};
        if (before.endsWith(u','))
            m_comma = false;
        return {before.chopped(1)};
    }

    // `op` on two values; the message instead when it cannot be done.
    std::optional<QString> apply(Op op, double left, double right, double &result)
    {
        switch (op) {
        case Op::add:
            result = m_math.sumar(left, right);
            break;
        case Op::sub:
            result = m_math.restar(left, right);
            break;
        case Op::mul:
            result = m_math.multiplicar(left, right);
            break;
        case Op::div:
            if (right == 0)
                return left == 0 ? resultadoIndefinido : divisionPorCero;
            result = m_math.dividir(left, right);
            break;
        case Op::none:
            break;
        }
        return std::nullopt;
    }

    // An operation key completes the pending operation with the value shown
    // and becomes the pending one; a failed division stays pending.
    Expected operation(Op op, double shown, const QString &before)
    {
        Expected expected{before};
        if (m_pending == Op::none) {
            m_first = shown;
        } else {
            if (const auto message = apply(m_pending, m_first, shown, m_result))
                return error(*message);
            m_first = m_result;
            expected = number(m_result);
        }
        m_pending = op;
        m_repeat = false;
        return finished(expected);
    }

    // The first equals completes the pending operation; each further one
    // applies it again, with the same right side, to the value shown.
    Expected equals(double shown)
    {
        if (!m_repeat) {
            if (const auto message = apply(m_pending, m_first, shown, m_result))
                return error(*message);
            m_last = m_pending;
            m_pending = Op::none;
            m_first = m_result;
            m_lastRight = shown;
            m_repeat = true;
        } else {
            m_first = shown;
            if (const auto message = apply(m_last, shown, m_lastRight, m_result))
                return error(*message);
        }
        return finished(number(m_result));
    }

    Matematica m_math;
    double m_first = 0;     // left side of the pending operation
    double m_result = 0;    // what an equals with nothing pending shows
    double m_lastRight = 0; // right side a repeated equals applies again
    double m_memory = 0;
    Op m_pending = Op::none;
    Op m_last = Op::none;
    bool m_repeat = false;
    bool m_finished = false; // the next digit or comma starts a new entry
    bool m_comma = false;    // the entry has its comma
    bool m_locked = false;
};

quint64 soakSeed()
{
    bool given = false;
    const quint64 seed = qEnvironmentVariable("CALCULADORA_SOAK_SEED").toULongLong(&given);
    return given ? seed : std::random_device{}() * 0x1'0000'0000ull + std::random_device{}();
}

int soakClicks()
{
    bool given = false;
    const int clicks = qEnvironmentVariableIntValue("CALCULADORA_SOAK_CLICKS", &given);
    return given ? clicks : 100'000;
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void randomClicks();
};

void TestSoak::randomClicks()
{
    const quint64 seed = soakSeed();
    const int clicks = soakClicks();
    qInfo("seed %llu, %d clicks (replay with CALCULADORA_SOAK_SEED=%llu)", seed, clicks, seed);

    // mt19937_64's sequence is the same everywhere; a seed replays on any
    // platform, also in a sanitizer build.
    std::mt19937_64 random(seed);
    FormatSettings.DecimalSeparator = random() % 2 ? u'.' : u',';
    const QChar separator = FormatSettings.DecimalSeparator;
    const QRegularExpression displayText = displayTextPattern(separator);

    CalculatorDriver driver;
    QList<TButton *> keys;
    QList<TButton *> lockable;
    const QStringList lockableNames = CalculatorDriver::lockableKeys();
    for (TButton *button : driver.window().findChildren<TButton *>()) {
        if (!liveCurrencyKeys.contains(button->objectName()))
            keys.append(button);
        if (lockableNames.contains(button->objectName()))
            lockable.append(button);
    }
    QCOMPARE(keys.size(), 30);
    QCOMPARE(lockable.size(), 26);

    Calculator calculator;
    std::deque<QString> recent; // the last keys, for the failure message
    bool convertedInLock = false;
    int errors = 0;
    int rendered = 0;
    QString longest;

    for (int click = 1; click <= clicks; ++click) {
        QList<TButton *> enabled;
        for (TButton *key : std::as_const(keys)) {
            if (key->isEnabled())
                enabled.append(key);
        }
        TButton *key = enabled[qsizetype(random() % quint64(enabled.size()))];
        const QString name = key->objectName();
        recent.push_back(name);
        if (recent.size() > 24)
            recent.pop_front();

        const QString before = driver.display();
        const Calculator::Expected expected = calculator.click(name, before);
        QTest::mouseClick(key, Qt::LeftButton);
        const QString after = driver.display();

        const auto where = [&] {
            QStringList last(recent.begin(), recent.end());
            return u"seed %1, click %2 of %3, decimal separator \"%4\"; display \"%5\" -> \"%6\";"
                   u" last keys: %7"_s.arg(QString::number(seed), QString::number(click),
                                           QString::number(clicks), QString(separator), before,
                                           after, last.join(u' '));
        };
        const auto fail = [&](const QString &what) {
            QTest::qFail(qPrintable(what + u" ("_s + where() + u")"_s), __FILE__, __LINE__);
        };

        // No dialog of any kind.
        const QStringList dialogs = calc::test::takeErrorDialogs();
        if (!dialogs.isEmpty())
            return fail(u"an error dialog: «%1»"_s.arg(dialogs.join(u" / ")));
        if (QWidget *modal = QApplication::activeModalWidget())
            return fail(u"a modal window: %1"_s.arg(modal->windowTitle()));

        // The lock: all 26 lockable keys, from an error until CE or C; the
        // message stays on the display until then, unless a currency key
        // (which the lock leaves enabled) converted it.
        qsizetype disabled = 0;
        for (const TButton *button : std::as_const(lockable))
            disabled += button->isEnabled() ? 0 : 1;
        if (disabled != 0 && disabled != lockable.size())
            return fail(u"%1 of the 26 lockable keys are disabled"_s.arg(disabled));
        for (const TButton *button : std::as_const(keys)) {
            if (!button->isEnabled() && !lockableNames.contains(button->objectName()))
                return fail(u"%1 is disabled"_s.arg(button->objectName()));
        }
        const bool locked = disabled != 0;
        if (locked != calculator.locked())
            return fail(locked ? u"keys locked without an error"_s
                               : u"an error did not lock the keys"_s);
        convertedInLock =
            locked && (convertedInLock || name == u"ButtonEaP" || name == u"ButtonPaE");
        if (isErrorText(after) != locked && !convertedInLock)
            return fail(locked ? u"the keys are locked, but no error message is shown"_s
                               : u"an error message is shown, but the keys are not locked"_s);

        // What the calculator's rules say the display shows now.
        if (after != expected.text)
            return fail(u"expected \"%1\""_s.arg(expected.text));
        if (!isErrorText(after) && (after.isEmpty() || !displayText.match(after).hasMatch()))
            return fail(u"no number, and not what editing one leaves"_s);

        // What the next key will take from the display is what it shows.
        const double read = driver.window().leerPantalla();
        if (isErrorText(after)) {
            if (read != 0)
                return fail(u"an error message reads as %1"_s.arg(read, 0, 'g', 17));
        } else {
            const long double shown = shownValue(after, separator);
            const bool aDouble = std::fabs(shown) <= DBL_MAX * (1 + 5e-15L);
            // The display keeps 15 digits, an entry counts 16.
            const bool close =
                aDouble ? std::fabs(read - shown) <= 5e-15L * std::fabs(shown) + DBL_TRUE_MIN
                        : std::isinf(read) && std::signbit(read) == std::signbit(shown);
            if (!close)
                return fail(u"the display reads as %1"_s.arg(read, 0, 'g', 17));
            const bool readsAsZero = after == u"INF" || after == u"NAN";
            if (expected.rendered && !readsAsZero && FloatToStr(read) != after)
                return fail(u"the result reads as %1, which shows as \"%2\""_s.arg(
                    QString::number(read, 'g', 17), FloatToStr(read)));
        }

        errors += isErrorText(after) && !isErrorText(before) ? 1 : 0;
        rendered += expected.rendered ? 1 : 0;
        if (!isErrorText(after) && after.size() > longest.size())
            longest = after;
        // Now and then, let the window paint what it shows.
        if (click % 64 == 0)
            QCoreApplication::processEvents();
    }
    qInfo("%d errors, %d results shown; longest display \"%s\"", errors, rendered,
          qPrintable(longest));
}

CALC_TEST_MAIN(TestSoak)
#include "tst_soak.moc"
