/*
 * Carries a binding's calls to its remote-interface object and turns their results into C++
 * values. callForDouble posts through THTTPRIO::Invoke with the interface identifier kept since
 * construction, then parses the text as an XML Schema double.
 */
#include "platform/soap/RemoteInterface.h"

#include "platform/soap/SoapExceptions.h"
#include "platform/soap/XsDouble.h"

using namespace Qt::StringLiterals;

TRemoteInterface::TRemoteInterface(std::shared_ptr<THTTPRIO> rio, const QUuid &iid)
    : m_rio(std::move(rio))
    , m_iid(iid)
{
}

TRemoteInterface::~TRemoteInterface() = default;

double TRemoteInterface::callForDouble(const QString &method,
                                       const QList<TSOAPArgument> &arguments) const
{
    const QString text = m_rio->Invoke(m_iid, method, arguments);
    const std::optional<double> number = parseXsDouble(text);
    if (!number)
        throw ESOAPAnswerException(
            u"El servicio ha respondido «%1», que no es un número"_s.arg(text.left(80)));
    return *number;
}

void TRemoteInterface::throwNotEnumerator(const char *enumName, int value)
{
    throw ESOAPCallException(u"El valor %1 no pertenece a la enumeración %2"_s.arg(
        QString::number(value), QString::fromLatin1(enumName)));
}

THTTPRIO *RemoteObjectOf(const IInvokable *intf)
{
    const auto *remote = dynamic_cast<const TRemoteInterface *>(intf);
    return remote ? remote->RIO() : nullptr;
}
