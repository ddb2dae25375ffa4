/*
 * Binds the three ports of the currency service to the SOAP client. Each port class turns its
 * ConversionRate call into a named-parameter call that yields a double. Each TypeInfo holds, once
 * built, a factory that wraps a remote object in that port's class. getInterface points a remote
 * object at an endpoint or description and asks for the interface, using that port's defaults.
 * RegTypes then tells the registry how each port's messages are shaped. StartUp runs it and reads
 * the endpoint variable.
 */
#include "rates/CurrencyConvertor.h"

#include "contract/RateService.h"
#include "platform/soap/InvokeRegistry.h"
#include "platform/soap/RemoteInterface.h"
#include "rates/ServiceEndpoint.h"

using namespace Qt::StringLiterals;

namespace NS_CurrencyConvertor {

namespace {

// The SOAP port's operation, written as a document-style call.
class CurrencyConvertorSoapCall final
    : public CurrencyConvertorSoap
    , public TRemoteInterface
{
public:
    explicit CurrencyConvertorSoapCall(std::shared_ptr<THTTPRIO> rio)
        : TRemoteInterface(std::move(rio), IID)
    {
    }

    double ConversionRate(Currency FromCurrency, Currency ToCurrency) override
    {
        // Each currency goes as text through enumText, under the parameter names of the service's
        // message; both codes are always sent, EUR included.
        return callForDouble(u"ConversionRate"_s, {{u"FromCurrency"_s, enumText(FromCurrency)},
                                                   {u"ToCurrency"_s, enumText(ToCurrency)}});
    }
};

// The GET and POST ports take the codes as plain text.
template <class Interface>
class CurrencyConvertorTextCall final
    : public Interface
    , public TRemoteInterface
{
public:
    explicit CurrencyConvertorTextCall(std::shared_ptr<THTTPRIO> rio)
        : TRemoteInterface(std::move(rio), Interface::IID)
    {
    }

    double ConversionRate(const QString &FromCurrency, const QString &ToCurrency) override
    {
        // The text ports pass the caller's strings as they are, with no check that they name a
        // known currency.
        return callForDouble(u"ConversionRate"_s,
                             {{u"FromCurrency"_s, FromCurrency}, {u"ToCurrency"_s, ToCurrency}});
    }
};

// The lambda is the factory kept in the interface info: given a remote object, it makes an
// Implementation around it and hands it out as IInvokable.
template <class Implementation>
TInterfaceInfo interfaceInfo(const QUuid &iid, const QString &name)
{
    return TInterfaceInfo{iid, name, u"CurrencyConvertor"_s, [](std::shared_ptr<THTTPRIO> rio) {
                              return std::shared_ptr<IInvokable>(
                                  std::make_shared<Implementation>(std::move(rio)));
                          }};
}

// One port's fallbacks: `wsdl` and `url` stand in for an empty address, `service` and `port` pick
// the port within a description.
struct FactoryDefaults
{
    QString wsdl;
    QString url;
    QString service;
    QString port;
};

// An empty `addr` takes the default for the mode: with useWSDL true, `defaults.wsdl`, the built-in
// address plus "?wsdl"; with false, `defaults.url`.
template <class Interface>
std::shared_ptr<Interface> getInterface(bool useWSDL, QString addr, THTTPRIO *HTTPRIO,
                                        const FactoryDefaults &defaults)
{
    if (addr.isEmpty())
        addr = useWSDL ? defaults.wsdl : defaults.url;
    // The caller's object is lent without ownership: neither this factory nor
    // the interface ever frees it. One made here belongs to the interface, and
    // goes with `rio` when no interface results.
    const std::shared_ptr<THTTPRIO> rio =
        HTTPRIO ? std::shared_ptr<THTTPRIO>(std::shared_ptr<THTTPRIO>(), HTTPRIO)
                : std::make_shared<THTTPRIO>();
    if (useWSDL) {
        rio->setWSDLLocation(addr);
        rio->setService(defaults.service);
        rio->setPort(defaults.port);
    } else {
        rio->setURL(addr);
    }
    // A null result leaves a remote object made here with no owner, so it is freed on return.
    return QueryInterface<Interface>(rio);
}

// Every port shares the same description location and service name. Only the SOAP port has a
// default URL, DefaultEndpoint(); the GET and POST ports get an empty one, so with useWSDL false
// and no `addr` their remote object has no URL.
FactoryDefaults portDefaults(const QString &url, const QString &port)
{
    return FactoryDefaults{RateService::builtInAddress() + u"?wsdl"_s, url, u"CurrencyConvertor"_s,
                           port};
}

// Registers the interfaces before main, so that they are in place before the
// window exists, and reads the endpoint variable once. It sits beside the
// factories that the rate lookup calls, so a link that needs them keeps it.
const struct StartUp
{
    StartUp()
    {
        RegTypes();
        UseEndpointFromEnvironment();
    }
} startUp;

} // namespace

// A function-local static: built on the first call, once even across threads, and the same object
// for the registry and every factory call afterwards.
const TInterfaceInfo &CurrencyConvertorSoap::TypeInfo()
{
    static const TInterfaceInfo info =
        interfaceInfo<CurrencyConvertorSoapCall>(IID, u"CurrencyConvertorSoap"_s);
    return info;
}

const TInterfaceInfo &CurrencyConvertorHttpGet::TypeInfo()
{
    using Implementation = CurrencyConvertorTextCall<CurrencyConvertorHttpGet>;
    static const TInterfaceInfo info =
        interfaceInfo<Implementation>(IID, u"CurrencyConvertorHttpGet"_s);
    return info;
}

const TInterfaceInfo &CurrencyConvertorHttpPost::TypeInfo()
{
    using Implementation = CurrencyConvertorTextCall<CurrencyConvertorHttpPost>;
    static const TInterfaceInfo info =
        interfaceInfo<Implementation>(IID, u"CurrencyConvertorHttpPost"_s);
    return info;
}

std::shared_ptr<CurrencyConvertorSoap> GetCurrencyConvertorSoap(bool useWSDL, const QString &addr,
                                                                THTTPRIO *HTTPRIO)
{
    return getInterface<CurrencyConvertorSoap>(
        useWSDL, addr, HTTPRIO, portDefaults(DefaultEndpoint(), u"CurrencyConvertorSoap"_s));
}

std::shared_ptr<CurrencyConvertorHttpGet>
GetCurrencyConvertorHttpGet(bool useWSDL, const QString &addr, THTTPRIO *HTTPRIO)
{
    return getInterface<CurrencyConvertorHttpGet>(
        useWSDL, addr, HTTPRIO, portDefaults(QString(), u"CurrencyConvertorHttpGet"_s));
}

std::shared_ptr<CurrencyConvertorHttpPost>
GetCurrencyConvertorHttpPost(bool useWSDL, const QString &addr, THTTPRIO *HTTPRIO)
{
    return getInterface<CurrencyConvertorHttpPost>(
        useWSDL, addr, HTTPRIO, portDefaults(QString(), u"CurrencyConvertorHttpPost"_s));
}

void RegTypes()
{
    // TargetNamespace is UTF-16 data and becomes the namespace of all three ports.
    const QString nameSpace = QString::fromUtf16(TargetNamespace);
    InvRegistry()->RegisterInterface(CurrencyConvertorSoap::TypeInfo(), nameSpace, u"utf-8"_s,
                                     QString(), QString());
    InvRegistry()->RegisterDefaultSOAPAction(CurrencyConvertorSoap::TypeInfo(),
                                             RateService::soapAction.toString());
    // Only the SOAP port is document-style, and only its ConversionRate names its result element,
    // ConversionRateResult.
    InvRegistry()->RegisterInvokeOptions(CurrencyConvertorSoap::TypeInfo(), ioDocument);
    InvRegistry()->RegisterMethodInfo(CurrencyConvertorSoap::TypeInfo(), u"ConversionRate"_s,
                                      QString(), u"[ReturnName='ConversionRateResult']"_s, 0);
    InvRegistry()->RegisterInterface(CurrencyConvertorHttpGet::TypeInfo(), nameSpace, u"utf-8"_s,
                                     QString(), QString());
    // The GET and POST ports are registered with an empty SOAP action and no invoke options or
    // method info.
    InvRegistry()->RegisterDefaultSOAPAction(CurrencyConvertorHttpGet::TypeInfo(), QString());
    InvRegistry()->RegisterInterface(CurrencyConvertorHttpPost::TypeInfo(), nameSpace, u"utf-8"_s,
                                     QString(), QString());
    InvRegistry()->RegisterDefaultSOAPAction(CurrencyConvertorHttpPost::TypeInfo(), QString());
}

} // namespace NS_CurrencyConvertor
