#pragma once

// The client binding of the currency-conversion web service: one remote
// interface per port of the service, its currency codes, a factory per
// interface, and RegTypes, which tells the SOAP client how their calls become
// messages. RegTypes runs by itself at start-up, before main.

#include "platform/soap/HTTPRIO.h"
#include "platform/soap/IInvokable.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

namespace NS_CurrencyConvertor {
Q_NAMESPACE

// The service's currency codes. On the wire a value is its enumerator's name,
// which Qt's meta-object system gives at run time.
enum class Currency : int {
    AFA,
    ALL,
    DZD,
    ARS,
    AWG,
    AUD,
    BSD,
    BHD,
    BDT,
    BBD,
    BZD,
    BMD,
    BTN,
    BOB,
    BWP,
    BRL,
    GBP,
    BND,
    BIF,
    XOF,
    XAF,
    KHR,
    CAD,
    CVE,
    KYD,
    CLP,
    CNY,
    COP,
    KMF,
    CRC,
    HRK,
    CUP,
    CYP,
    CZK,
    DKK,
    DJF,
    DOP,
    XCD,
    EGP,
    SVC,
    EEK,
    ETB,
    EUR,
    FKP,
    GMD,
    GHC,
    GIP,
    XAU,
    GTQ,
    GNF,
    GYD,
    HTG,
    HNL,
    HKD,
    HUF,
    ISK,
    INR,
    IDR,
    IQD,
    ILS,
    JMD,
    JPY,
    JOD,
    KZT,
    KES,
    KRW,
    KWD,
    LAK,
    LVL,
    LBP,
    LSL,
    LRD,
    LYD,
    LTL,
    MOP,
    MKD,
    MGF,
    MWK,
    MYR,
    MVR,
    MTL,
    MRO,
    MUR,
    MXN,
    MDL,
    MNT,
    MAD,
    MZM,
    MMK,
    NAD,
    NPR,
    ANG,
    NZD,
    NIO,
    NGN,
    KPW,
    NOK,
    OMR,
    XPF,
    PKR,
    XPD,
    PAB,
    PGK,
    PYG,
    PEN,
    PHP,
    XPT,
    PLN,
    QAR,
    ROL,
    RUB,
    WST,
    STD,
    SAR,
    SCR,
    SLL,
    XAG,
    SGD,
    SKK,
    SIT,
    SBD,
    SOS,
    ZAR,
    LKR,
    SHP,
    SDD,
    SRG,
    SZL,
    SEK,
    CHF,
    SYP,
    TWD,
    TZS,
    THB,
    TOP,
    TTD,
    TND,
    TRL,
    USD,
    AED,
    UGX,
    UAH,
    UYU,
    VUV,
    VEB,
    VND,
    YER,
    YUM,
    ZMK,
    ZWD,
    TRY,
};
Q_ENUM_NS(Currency)

// The SOAP 1.1 port, the one the calculator uses.
class CurrencyConvertorSoap : public IInvokable
{
public:
    // {A1817D10-F9A2-B6F6-30E2-8FFB22ABBD60}
    static constexpr QUuid IID{0xA1817D10, 0xF9A2, 0xB6F6, 0x30, 0xE2, 0x8F,
                               0xFB,       0x22,   0xAB,   0xBD, 0x60};
    static const TInterfaceInfo &TypeInfo();

    // How many units of ToCurrency one unit of FromCurrency buys.
    virtual double ConversionRate(Currency FromCurrency, Currency ToCurrency) = 0;
};

// The plain HTTP GET port. Registered and obtainable; the SOAP client speaks
// SOAP only, so a call fails with a clear exception.
class CurrencyConvertorHttpGet : public IInvokable
{
public:
    // {44834808-BF25-E8E7-B6F8-2713C082359C}
    static constexpr QUuid IID{0x44834808, 0xBF25, 0xE8E7, 0xB6, 0xF8, 0x27,
                               0x13,       0xC0,   0x82,   0x35, 0x9C};
    static const TInterfaceInfo &TypeInfo();

    virtual double ConversionRate(const QString &FromCurrency, const QString &ToCurrency) = 0;
};

// The plain HTTP POST port; as the GET port.
class CurrencyConvertorHttpPost : public IInvokable
{
public:
    // {A7CCBD67-8708-2EFA-72E9-D461EF46582A}
    static constexpr QUuid IID{0xA7CCBD67, 0x8708, 0x2EFA, 0x72, 0xE9, 0xD4,
                               0x61,       0xEF,   0x46,   0x58, 0x2A};
    static const TInterfaceInfo &TypeInfo();

    virtual double ConversionRate(const QString &FromCurrency, const QString &ToCurrency) = 0;
};

// Each factory aims a remote-interface object and hands out its interface.
// useWSDL false: `addr` is the endpoint URL; true: `addr` is the location of
// the service description, with the service and port of this interface. An
// empty `addr` takes the factory's default. `HTTPRIO` is an object of the
// caller's to use, never freed here; null makes the factory create one, which
// then lives as long as the returned interface. A null result means the
// interface is not registered.
std::shared_ptr<CurrencyConvertorSoap> GetCurrencyConvertorSoap(bool useWSDL = false,
                                                                const QString &addr = QString(),
                                                                THTTPRIO *HTTPRIO = nullptr);
std::shared_ptr<CurrencyConvertorHttpGet>
GetCurrencyConvertorHttpGet(bool useWSDL = false, const QString &addr = QString(),
                            THTTPRIO *HTTPRIO = nullptr);
std::shared_ptr<CurrencyConvertorHttpPost>
GetCurrencyConvertorHttpPost(bool useWSDL = false, const QString &addr = QString(),
                             THTTPRIO *HTTPRIO = nullptr);

// Registers the three interfaces with the invocation registry.
void RegTypes();

} // namespace NS_CurrencyConvertor
