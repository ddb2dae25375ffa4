// The rate lookup, with the service's default endpoint aimed at a scripted
// server on 127.0.0.1: which options ask the service and for what, how
// unusable rates are asked again, that one lookup ends within its time
// whatever the service does, that every lookup frees its object, and the
// date a rate comes with.

#include "platform/soap/Soap.h"
#include "rates/Datos.h"
#include "rates/Publicacion.h"
#include "tests/soap/FakeSoapServer.h"
#include "tests/support/EndpointOverride.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QTest>

#include <climits>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using calc::test::FakeSoapServer;
using calc::test::httpDate;
using calc::test::ScriptedAnswer;

namespace {

// A rate answer with these Last-Modified headers.
ScriptedAnswer dated(const QByteArray &rate, const QByteArrayList &lastModified)
{
    // Each call's result replaces answer, so the headers pile up in order; two values give a
    // repeated Last-Modified header.
    ScriptedAnswer answer = ScriptedAnswer::rate(rate);
    for (const QByteArray &value : lastModified)
        answer = answer.lastModified(value);
    return answer;
}

// One rate answer per text, served in order, one per request.
QList<ScriptedAnswer> rates(const QList<QByteArray> &texts)
{
    QList<ScriptedAnswer> answers;
    for (const QByteArray &text : texts)
        answers.append(ScriptedAnswer::rate(text));
    return answers;
}

} // namespace

class DivisaTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fixedOptionsAskNothing_data();
    void fixedOptionsAskNothing();
    void liveOptionsAskEuroToTheirCurrency_data();
    void liveOptionsAskEuroToTheirCurrency();
    void answerThatIsNoRateIsAskedAgain_data();
    void answerThatIsNoRateIsAskedAgain();
    void fiveAnswersThatAreNoRateEndInAnException_data();
    void fiveAnswersThatAreNoRateEndInAnException();
    void lookupEndsWithinItsTime_data();
    void lookupEndsWithinItsTime();
    void serviceFailurePassesThroughUnchanged_data();
    void serviceFailurePassesThroughUnchanged();
    void unreachableServiceEndsTheLookup();
    void everyLookupAsksAgain();
    void rateComesWithTheDateOfItsAnswer_data();
    void rateComesWithTheDateOfItsAnswer();
    void fixedRatesHaveNoDate();
    void publicationFallsOnItsFrankfurtDay_data();
    void publicationFallsOnItsFrankfurtDay();

private:
    FakeSoapServer m_server;
    // Members are built in declaration order, so m_server already exists and has its url() when
    // the override is built from it.
    calc::test::EndpointOverride m_endpoint{m_server.url()};
};

void DivisaTest::initTestCase()
{
    // If the server could not listen, the run stops here instead of failing every lookup.
    QVERIFY(m_server.isListening());
}

void DivisaTest::init()
{
    // Clears the recorded requests and scripted answers, so each row's request counts cover only
    // that row.
    m_server.reset();
}

// Every path out of a lookup, a thrown one included, frees its remote object.
void DivisaTest::cleanup()
{
    // A request that found no scripted answer shows up here, so a lookup that asked more often
    // than scripted fails even when it returned a rate.
    QVERIFY2(m_server.protocolErrors().isEmpty(),
             qPrintable(m_server.protocolErrors().join(u'\n')));
    QCOMPARE(THTTPRIO::LiveCount(), 0);
}

void DivisaTest::fixedOptionsAskNothing_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<double>("rate");

    // Options 1 to 3 ask the service; 4 gives a fixed rate; every other value, 0, negatives and
    // INT_MIN included, gives 1.0, and none of these send a request.
    QTest::newRow("4 is the peseta's fixed rate") << 4 << 166.386;
    QTest::newRow("0 is no currency") << 0 << 1.0;
    QTest::newRow("5 is no currency") << 5 << 1.0;
    QTest::newRow("-1 is no currency") << -1 << 1.0;
    QTest::newRow("INT_MIN is no currency") << INT_MIN << 1.0;
}

void DivisaTest::fixedOptionsAskNothing()
{
    QFETCH(int, option);
    QFETCH(double, rate);

    QCOMPARE(Divisa().recuperaDivisa(option), rate);
    QVERIFY(m_server.requests().isEmpty());
}

void DivisaTest::liveOptionsAskEuroToTheirCurrency_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("currency");

    // Every live option asks for the rate from EUR to one currency: 1 for USD, 2 for GBP, 3 for
    // JPY.
    QTest::newRow("1 asks for the US dollar") << 1 << u"USD"_s;
    QTest::newRow("2 asks for the pound") << 2 << u"GBP"_s;
    QTest::newRow("3 asks for the yen") << 3 << u"JPY"_s;
}

void DivisaTest::liveOptionsAskEuroToTheirCurrency()
{
    QFETCH(int, option);
    QFETCH(QString, currency);
    // Only one answer is scripted, so a second request would show in cleanup as a protocol error.
    m_server.play(rates({"1.0839"}));

    QCOMPARE(Divisa().recuperaDivisa(option), 1.0839);

    QCOMPARE(m_server.requests().size(), 1);
    // readSoapCall parses the recorded request body, and a non-empty error means the body was not
    // a readable call.
    const calc::test::SoapCall call = calc::test::readSoapCall(m_server.requests()[0].body);
    QVERIFY2(call.error.isEmpty(), qPrintable(call.error));
    QCOMPARE(call.operation.name, u"ConversionRate"_s);
    QCOMPARE(call.argument(u"FromCurrency"_s), u"EUR"_s);
    QCOMPARE(call.argument(u"ToCurrency"_s), currency);
}

void DivisaTest::answerThatIsNoRateIsAskedAgain_data()
{
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<double>("rate");

    // A usable rate is a finite number greater than zero; a zero, a negative, minus zero, NaN, an
    // infinity, or text that underflows to 0 or overflows to infinity each make the lookup ask
    // again.
    QTest::newRow("zero, then a rate") << QList<QByteArray>{"0", "1.1"} << 1.1;
    QTest::newRow("negative, then a rate") << QList<QByteArray>{"-0.92", "1.1"} << 1.1;
    QTest::newRow("minus zero, then a rate") << QList<QByteArray>{"-0", "1.1"} << 1.1;
    QTest::newRow("NaN, then a rate") << QList<QByteArray>{"NaN", "1.1"} << 1.1;
    QTest::newRow("infinity, then a rate") << QList<QByteArray>{"INF", "1.1"} << 1.1;
    QTest::newRow("minus infinity, then a rate") << QList<QByteArray>{"-INF", "1.1"} << 1.1;
    QTest::newRow("1e-400, which is zero, then a rate")
        << QList<QByteArray>{"1e-400", "1.1"} << 1.1;
    QTest::newRow("1e400, which is infinite, then a rate")
        << QList<QByteArray>{"1e400", "1.1"} << 1.1;
    // The fifth request is still within the limit, so a rate on it is returned.
    QTest::newRow("four that are no rate, the fifth a rate")
        << QList<QByteArray>{"0", "NaN", "-INF", "1e400", "2.5"} << 2.5;
    // The smallest positive double and the largest finite double are both positive and finite, so
    // each is taken on the first request.
    QTest::newRow("the smallest double is a rate") << QList<QByteArray>{"4.9406564584124654e-324"}
                                                   << std::numeric_limits<double>::denorm_min();
    QTest::newRow("the largest double is a rate")
        << QList<QByteArray>{"1.7976931348623157e308"} << std::numeric_limits<double>::max();
}

void DivisaTest::answerThatIsNoRateIsAskedAgain()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(double, rate);
    m_server.play(rates(answers));

    QCOMPARE(Divisa().recuperaDivisa(2), rate);

    // One request per scripted answer shows that the lookup stopped at the first usable rate, and
    // each retry asked for the same currency.
    QCOMPARE(m_server.requests().size(), answers.size());
    for (const calc::test::RecordedRequest &request : m_server.requests())
        QCOMPARE(calc::test::readSoapCall(request.body).argument(u"ToCurrency"_s), u"GBP"_s);
}

void DivisaTest::fiveAnswersThatAreNoRateEndInAnException_data()
{
    QTest::addColumn<QList<QByteArray>>("answers");

    // Exactly five unusable answers are scripted per row, and lowercase nan and inf are refused
    // too.
    QTest::newRow("zeros and negatives") << QList<QByteArray>{"0", "-1", "0", "-0.5", "0"};
    QTest::newRow("NaN and infinities") << QList<QByteArray>{"NaN", "INF", "-INF", "nan", "inf"};
    QTest::newRow("out of a double's range")
        << QList<QByteArray>{"1e-400", "1e400", "-1e400", "-1e-400", "1e99999999999"};
}

void DivisaTest::fiveAnswersThatAreNoRateEndInAnException()
{
    QFETCH(QList<QByteArray>, answers);
    // A sixth request would find no answer and show as a protocol error.
    m_server.play(rates(answers));

    try {
        Divisa().recuperaDivisa(1);
        QFAIL("five answers that are no rate must not give a rate");
    } catch (const Exception &failure) {
        QCOMPARE(failure.Message(),
                 u"El servicio de divisas no ha dado un cambio válido en 5 peticiones: ninguna "
                 u"respuesta ha sido un número finito mayor que cero"_s);
    }
    // The message names five requests, and the server saw exactly MaxRequests of them.
    QCOMPARE(m_server.requests().size(), Divisa::MaxRequests);
}

// One lookup is one press of a key: it ends within its time, counted from the
// press, however the service spends it. The time is shortened here; the
// limits hold whatever its length.
void DivisaTest::lookupEndsWithinItsTime_data()
{
    // maxRequests is an upper bound on the requests the server may see, and outOfTime says whether
    // the lookup must have taken at least the whole time.
    QTest::addColumn<QList<ScriptedAnswer>>("answers");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("maxRequests");
    QTest::addColumn<bool>("outOfTime");

    // It must match plazo in the test body and the 1500 ms in the expected message.
    constexpr std::chrono::milliseconds plazo = 1500ms;
    const QString agotado =
        u"Se ha agotado el plazo de 1500 ms para consultar el servicio - URL:"_s;
    const ScriptedAnswer zero = ScriptedAnswer::rate("0");
    // Dripping at plazo / 15 is 100 ms per byte; the zero rates at plazo * 2 / 5 come every 600
    // ms, so the third starts at 1200 ms and is cut at 1500 ms, which allows at most 3 requests.
    const ScriptedAnswer dropped = ScriptedAnswer::dropped();

    // Each byte comes well within the time; the answer as a whole never does.
    QTest::newRow("answer dripped a byte at a time")
        << QList<ScriptedAnswer>{ScriptedAnswer::rate("1.1").dripped(plazo / 15)} << agotado << 1
        << true;
    // Each answer comes within the time; together they do not.
    QTest::newRow("five slow zero rates")
        << QList<ScriptedAnswer>(5, zero.after(plazo * 2 / 5)) << agotado << 3 << true;
    // The HTTP stack sends the request again after each of these.
    QTest::newRow("slow answers, then dropped connections")
        << QList<ScriptedAnswer>(5, dropped.after(plazo * 3 / 5)) << agotado << 2 << true;
    // At plazo * 3 / 5 each failure comes after 900 ms; the resent request starts at 900 ms and is
    // cut at 1500 ms, so at most 2 requests reach the server, as with the dropped connections.
    QTest::newRow("slow answers, then status lines that are not HTTP")
        << QList<ScriptedAnswer>(5, ScriptedAnswer::garbage().after(plazo * 3 / 5)) << agotado << 2
        << true;
    // These answers come at once, so the lookup runs out of requests before its time; it fails
    // with the five-request message, and outOfTime is false, so no lower bound on the time is
    // checked.
    QTest::newRow("zero rates and dropped connections, by turns")
        << QList<ScriptedAnswer>{zero,    dropped, zero,    dropped, zero,
                                 dropped, zero,    dropped, zero,    dropped}
        << u"El servicio de divisas no ha dado un cambio válido en 5 peticiones"_s << 5 << false;
    // The server never answers its single request, and the lookup must still end when its time
    // runs out.
    QTest::newRow("silence") << QList<ScriptedAnswer>{ScriptedAnswer::silence()} << agotado << 1
                             << true;
}

void DivisaTest::lookupEndsWithinItsTime()
{
    QFETCH(QList<ScriptedAnswer>, answers);
    QFETCH(QString, message);
    QFETCH(int, maxRequests);
    QFETCH(bool, outOfTime);
    constexpr std::chrono::milliseconds plazo = 1500ms;
    // Generous, for a shared and slow machine; a lookup that restarted its
    // clock anywhere would still take a whole further time.
    constexpr qint64 holgura = 1000;
    m_server.play(answers);
    QElapsedTimer clock;
    clock.start();

    try {
        // This constructor sets the lookup's time; the other tests use the default.
        Divisa(plazo).recuperaDivisa(1);
        QFAIL("the lookup must fail");
    } catch (const Exception &failure) {
        // The time message goes on past the text compared here, so only its start is checked.
        QVERIFY2(failure.Message().startsWith(message), qPrintable(failure.Message()));
    }

    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed < plazo.count() + holgura, qPrintable(QString::number(elapsed)));
    if (outOfTime)
        QVERIFY2(elapsed >= plazo.count(), qPrintable(QString::number(elapsed)));
    QVERIFY2(!m_server.requests().isEmpty() && m_server.requests().size() <= maxRequests,
             qPrintable(QString::number(m_server.requests().size())));
}

void DivisaTest::serviceFailurePassesThroughUnchanged_data()
{
    QTest::addColumn<QList<ScriptedAnswer>>("answers");
    QTest::addColumn<QString>("message");

    // Faults and HTTP errors end the lookup with the service's own message and are not retried;
    // one request per scripted answer shows that the zero was retried and the fault was not.
    QTest::newRow("fault on the first request")
        << QList<ScriptedAnswer>{ScriptedAnswer::fault("soap:Server", "Sin datos", {}, {})}
        << u"Sin datos"_s;
    QTest::newRow("fault after a zero")
        << QList<ScriptedAnswer>{ScriptedAnswer::rate("0"),
                                 ScriptedAnswer::fault("soap:Server", "Sin datos", {}, {})}
        << u"Sin datos"_s;
    // The 503 message is the status text, then its code, then the server URL in quotes.
    QTest::newRow("HTTP 503") << QList<ScriptedAnswer>{ScriptedAnswer::raw(
        503, "Service Unavailable", "text/plain", "")}
                              << u"Service Unavailable (503) - '%1'"_s.arg(m_server.url());
}

void DivisaTest::serviceFailurePassesThroughUnchanged()
{
    QFETCH(QList<ScriptedAnswer>, answers);
    QFETCH(QString, message);
    m_server.play(answers);

    try {
        Divisa().recuperaDivisa(3);
        QFAIL("a failing service must not give a rate");
    } catch (const Exception &failure) {
        QCOMPARE(failure.Message(), message);
    }
    QCOMPARE(m_server.requests().size(), answers.size());
}

void DivisaTest::unreachableServiceEndsTheLookup()
{
    // closedPort gives a port with nothing listening, and the local override aims the lookup at it
    // instead of the scripted server.
    const QString url =
        u"http://127.0.0.1:%1/CurrencyConvertor.asmx"_s.arg(calc::test::closedPort());
    const calc::test::EndpointOverride endpoint(url);

    try {
        Divisa().recuperaDivisa(1);
        QFAIL("an unreachable service must not give a rate");
    } catch (const ESOAPHTTPException &failure) {
        QCOMPARE(failure.Message(),
                 u"%1 - URL:%2 - SOAPAction:http://www.webserviceX.NET/ConversionRate"_s.arg(
                     QCoreApplication::translate("QHttp", "Connection refused"), url));
    }
}

void DivisaTest::everyLookupAsksAgain()
{
    // Two different scripted rates, and both are returned in turn: a Divisa keeps no earlier rate,
    // and each call sends its own request.
    m_server.play(rates({"0.85", "0.86"}));
    Divisa divisa;

    QCOMPARE(divisa.recuperaDivisa(2), 0.85);
    QCOMPARE(divisa.recuperaDivisa(2), 0.86);
    QCOMPARE(m_server.requests().size(), 2);
}

void DivisaTest::rateComesWithTheDateOfItsAnswer_data()
{
    QTest::addColumn<QList<ScriptedAnswer>>("answers");
    QTest::addColumn<QDateTime>("published"); // invalid: no date

    // Against this machine's clock, as the lookup reads it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A whole hour seven days back, which the lookup accepts as a publication time.
    const QDateTime lastWeek(now.date().addDays(-7), QTime(15, 0), Qt::UTC);
    const QByteArray lastWeekText = httpDate(lastWeek);

    QTest::newRow("a valid date") << QList{dated("1.25", {lastWeekText})} << lastWeek;
    QTest::newRow("no header") << QList{dated("1.25", {})} << QDateTime();
    QTest::newRow("garbage") << QList{dated("1.25", {"ayer por la tarde"})} << QDateTime();
    // chopped(3) drops the trailing "GMT"; the same time with a numeric offset is refused.
    QTest::newRow("an offset instead of GMT")
        << QList{dated("1.25", {lastWeekText.chopped(3) + "+0000"})} << QDateTime();
    QTest::newRow("a weekday that is not the date's")
        << QList{dated("1.25", {"Mon, 14 Dec 2021 15:00:00 GMT"})} << QDateTime();
    const QDateTime soon = now.addSecs(qint64(12) * 3600);
    // Cut to whole minutes so the header text gives back exactly this QDateTime; half a day ahead
    // is accepted, while two days ahead is not.
    const QDateTime soonWhole(soon.date(), QTime(soon.time().hour(), soon.time().minute()),
                              Qt::UTC);
    QTest::newRow("half a day ahead, a clock slightly behind")
        << QList{dated("1.25", {httpDate(soonWhole)})} << soonWhole;
    QTest::newRow("two days ahead")
        << QList{dated("1.25", {httpDate(now.addDays(2))})} << QDateTime();
    // The lookup accepts this time, while the row after it, on an earlier day, gets no date.
    QTest::newRow("the first day of the euro")
        << QList{dated("1.25", {"Mon, 04 Jan 1999 13:15:00 GMT"})}
        << QDateTime(QDate(1999, 1, 4), QTime(13, 15), Qt::UTC);
    QTest::newRow("before the euro")
        << QList{dated("1.25", {"Thu, 31 Dec 1998 15:00:00 GMT"})} << QDateTime();
    // A valid date followed by 64 KiB of spaces and a stray character gives no date.
    QTest::newRow("64 KiB long") << QList{dated(
        "1.25", {lastWeekText + QByteArray(qsizetype(64) * 1024, ' ') + "x"})}
                                 << QDateTime();
    // Two Last-Modified headers give no date, even when both hold the same text.
    QTest::newRow("repeated") << QList{dated("1.25", {lastWeekText, lastWeekText})} << QDateTime();
    // Only the answer that gave the rate dates it.
    QTest::newRow("a zero with a date, then a rate without")
        << QList{dated("0", {lastWeekText}), dated("1.25", {})} << QDateTime();
    QTest::newRow("a zero without a date, then a rate with one")
        << QList{dated("0", {}), dated("1.25", {lastWeekText})} << lastWeek;
}

void DivisaTest::rateComesWithTheDateOfItsAnswer()
{
    QFETCH(QList<ScriptedAnswer>, answers);
    QFETCH(QDateTime, published);
    m_server.play(answers);

    // recuperaCambio returns the rate in valor together with an optional publicado; an empty
    // publicado becomes an invalid QDateTime for the comparison below.
    const Divisa::Cambio cambio = Divisa().recuperaCambio(1);

    // Whatever the date, the rate is the rate.
    QCOMPARE(cambio.valor, 1.25);
    QCOMPARE(cambio.publicado.value_or(QDateTime()), published);
    QCOMPARE(m_server.requests().size(), answers.size());
}

void DivisaTest::fixedRatesHaveNoDate()
{
    // The fixed option and an option with no currency both come without a date and send no
    // request.
    QVERIFY(!Divisa().recuperaCambio(4).publicado);
    QVERIFY(!Divisa().recuperaCambio(0).publicado);
    QVERIFY(m_server.requests().isEmpty());
}

void DivisaTest::publicationFallsOnItsFrankfurtDay_data()
{
    QTest::addColumn<QDateTime>("published");
    QTest::addColumn<QDate>("day");

    // The expected days follow Frankfurt time, one hour ahead of UTC in winter and two in summer:
    // 15:00 in winter and 14:00 in summer are both 16:00 there, and 22:30 in summer is 00:30 on
    // the next day.
    QTest::newRow("16:00 in winter")
        << QDateTime(QDate(2026, 12, 14), QTime(15, 0), Qt::UTC) << QDate(2026, 12, 14);
    QTest::newRow("16:00 in summer")
        << QDateTime(QDate(2024, 5, 3), QTime(14, 0), Qt::UTC) << QDate(2024, 5, 3);
    QTest::newRow("after 22:00 UTC in summer, past midnight in Frankfurt")
        << QDateTime(QDate(2024, 5, 3), QTime(22, 30), Qt::UTC) << QDate(2024, 5, 4);
}

void DivisaTest::publicationFallsOnItsFrankfurtDay()
{
    QFETCH(QDateTime, published);
    QFETCH(QDate, day);

    QCOMPARE(diaDelBce(published), day);
}

CALC_TEST_MAIN(DivisaTest)

#include "tst_divisa.moc"
