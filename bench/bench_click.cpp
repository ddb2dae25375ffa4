// What one key press costs on the calculator's own path (the form's click
// dispatch, the handler, reading the display, the arithmetic, writing the
// display), beside a bare QPushButton whose click sets a QLineEdit's text.
// The bare key writes the very texts the calculator shows for the same keys,
// so both pay the same for laying out the display's text, and what is left
// is the calculator's own work. Neither window is shown: nothing is painted.
//
// Each row clicks a fixed sequence of keys that leaves the calculator as it
// found it, so every iteration does the same work. After the run the ratio of
// each row to its bare row is printed. Any of Qt Test's benchmark options
// applies; with -callgrind the figures are instruction counts, which do not
// depend on how busy the machine is:
//
//   bench_click -callgrind        (valgrind)
//   bench_click                   (wall-clock time)

#include "platform/Controls.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/TestMain.h"
#include "window/Vista.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Key sequences as written on the keypad; "±" is the sign key, "⌫" backspace.
struct Mix
{
    const char *name;
    const char16_t *keys;
};

const Mix mixes[] = {
    {"typical use",
     u"1 2 , 5 + 3 4 = x 2 = = - 7 , 2 5 = √ MS C 9 8 0 / 4 = ± M+ MR 1/x % CE 5 ⌫ 6 + 2 % "
     u"= MC C"},
    {"digit entry", u"1 2 3 4 5 6 7 8 9 0 , 5 ⌫ ⌫ ⌫ C"},
    {"operations and equals", u"7 + 2 = x 3 = = - 1 = / 4 = C"},
    {"one-operand keys", u"9 √ ± 1/x % ± C"},
    {"memory keys", u"5 MS 3 M+ 2 M- MR MC C"},
};

} // namespace

class BenchClick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void calculator_data();
    void calculator();
    void bare_data();
    void bare();

private:
    std::vector<TButton *> keysOf(const QString &keys) const;

    std::unique_ptr<TCalculadora> m_window;
};

void BenchClick::initTestCase()
{
    m_window = std::make_unique<TCalculadora>();
}

std::vector<TButton *> BenchClick::keysOf(const QString &keys) const
{
    std::vector<TButton *> buttons;
    for (const QString &key : keys.split(u' ', Qt::SkipEmptyParts)) {
        auto *button =
            m_window->findChild<TButton *>(calc::test::CalculatorDriver::buttonName(key));
        if (!button)
            qFatal("no key for \"%s\"", qPrintable(key));
        buttons.push_back(button);
    }
    return buttons;
}

void BenchClick::calculator_data()
{
    QTest::addColumn<QString>("keys");
    for (const Mix &mix : mixes)
        QTest::newRow(mix.name) << QString::fromUtf16(mix.keys);
}

void BenchClick::calculator()
{
    QFETCH(QString, keys);
    const std::vector<TButton *> buttons = keysOf(keys);
    auto *display = m_window->findChild<TEdit *>(u"Salida"_s);

    QBENCHMARK {
        for (TButton *button : buttons)
            button->click();
    }
    // The sequence ends where it began, or the iterations did unequal work.
    QCOMPARE(display->text(), u"0"_s);
}

void BenchClick::bare_data()
{
    calculator_data();
}

void BenchClick::bare()
{
    QFETCH(QString, keys);

    // The texts the calculator's display goes through for these keys.
    QStringList shown;
    auto *display = m_window->findChild<TEdit *>(u"Salida"_s);
    for (TButton *button : keysOf(keys)) {
        button->click();
        shown.append(display->text());
    }

    QWidget window;
    QPushButton key(&window);
    QLineEdit edit(&window);
    qsizetype next = 0;
    connect(&key, &QPushButton::clicked, &edit,
            [&] { edit.setText(shown[std::exchange(next, (next + 1) % shown.size())]); });

    QBENCHMARK {
        for (qsizetype i = 0; i < shown.size(); ++i)
            key.click();
    }
    QCOMPARE(edit.text(), shown.back());
}

namespace {

struct Results
{
    std::map<QString, std::map<QString, double>> values; // row, function: per iteration
    std::string unit;
    double scale = 1; // from the unit Qt Test measured in to `unit`
    int precision = 0;
};

// Qt Test's CSV lines: "function","row","metric",value per iteration,total,iterations
Results readResults(const QString &fileName)
{
    Results results;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return results;
    while (!file.atEnd()) {
        QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(u',');
        if (fields.size() < 4)
            continue;
        for (QString &field : fields)
            field.remove(u'"');
        results.values[fields[1]][fields[0]] = fields[3].toDouble();
        if (fields[2] == u"WalltimeMilliseconds") {
            results.unit = "µs";
            results.scale = 1000;
            results.precision = 2;
        } else if (fields[2] == u"InstructionReads") {
            results.unit = "instructions";
        } else {
            results.unit = fields[2].toStdString();
        }
    }
    return results;
}

} // namespace

int main(int argc, char **argv)
{
    calc::test::TestEnvironment environment(argc, argv);
    BenchClick bench;

    // The results go to a CSV file as well as to the screen. Under -callgrind
    // Qt Test hands the whole run to a child process under valgrind, which
    // finds the file's name in the environment.
    const char *const resultsVariable = "CALC_BENCH_CLICK_RESULTS";
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool child = arguments.contains(u"-callgrindchild"_s);

    QTemporaryDir folder;
    const QString csv =
        child ? qEnvironmentVariable(resultsVariable) : folder.filePath(u"results.csv"_s);
    if (!child)
        qputenv(resultsVariable, csv.toLocal8Bit());
    if (!arguments.contains(u"-callgrind"_s))
        arguments << u"-o"_s << csv + u",csv"_s << u"-o"_s << u"-,txt"_s;

    const int failures = QTest::qExec(&bench, arguments);
    if (child)
        return failures;

    const auto results = readResults(csv);
    std::printf("\n%-24s %14s %14s %7s   (%s per key)\n", "keys", "calculator", "bare click",
                "ratio", results.unit.c_str());
    for (const Mix &mix : mixes) {
        const auto row = results.values.find(QString::fromLatin1(mix.name));
        if (row == results.values.end() || !row->second.count(u"calculator"_s)
            || !row->second.count(u"bare"_s))
            continue;
        const double keys =
            double(QString::fromUtf16(mix.keys).split(u' ', Qt::SkipEmptyParts).size());
        const double calculator = row->second.at(u"calculator"_s) * results.scale / keys;
        const double bare = row->second.at(u"bare"_s) * results.scale / keys;
        std::printf("%-24s %14.*f %14.*f %6.2fx\n", mix.name, results.precision, calculator,
                    results.precision, bare, calculator / bare);
    }
    return failures;
}

#include "bench_click.moc"
