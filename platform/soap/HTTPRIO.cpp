/*
 * Sends a document-style SOAP call for a registered interface and turns the HTTP answer into the
 * call's result text. Invoke looks up the interface entry, checks the endpoint and the call style,
 * builds a post bounded by the per-call timeout or the overall deadline, whichever ends sooner,
 * and hands the answer to readAnswer. QueryInterface wraps a shared object in the interface's
 * registered implementation, and a file-wide counter tracks how many objects are alive.
 */
#include "platform/soap/HTTPRIO.h"

#include "contract/RateService.h"
#include "platform/soap/InvokeRegistry.h"
#include "platform/soap/SoapExceptions.h"
#include "platform/soap/SoapHttpTransport.h"
#include "platform/soap/SoapResponseReader.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

int liveObjects = 0;

QUrl endpointOf(const QString &url, const TInterfaceEntry &entry, const QString &wsdlLocation)
{
    // An empty URL with a description address gets its own message, because only a service address
    // can be posted to.
    if (url.isEmpty() && !wsdlLocation.isEmpty())
        throw ESOAPCallException(
            u"El cliente SOAP no lee descripciones de servicio: para llamar a %1 hace falta la "
            u"dirección del servicio, no la de su descripción (%2)"_s.arg(entry.info.name,
                                                                          wsdlLocation));
    if (url.isEmpty())
        throw ESOAPCallException(
            u"No se puede llamar a %1: no tiene dirección de servicio"_s.arg(entry.info.name));
    QUrl endpoint(url);
    if (!RateService::isServiceUrl(endpoint))
        throw ESOAPCallException(
            u"La dirección del servicio no es una URL http o https válida: %1"_s.arg(url));
    return endpoint;
}

QString readAnswer(const THTTPAnswer &answer, const TInterfaceEntry &entry, const TMethodInfo &wire,
                   const QString &url)
{
    const QString statusText = answer.statusText.isEmpty() ? u"Error HTTP"_s : answer.statusText;
    // Any status of 300 or more fails on its status alone, except 500, the status SOAP uses to
    // carry a fault.
    if (answer.status >= 300 && answer.status != 500)
        throw ESOAPHTTPException::status(statusText, answer.status, url);

    TSOAPResponseReader reader(answer.body, entry.nameSpace, wire.returnName);
    if (answer.status != 500)
        return reader.result();
    // A 500 counts only for the SOAP fault it carries; a server's own error
    // page is reported by its status.
    try {
        // Only an ESOAPAnswerException is swallowed here; any other exception the reader throws
        // for the body escapes before the status error below.
        reader.result();
    } catch (const ESOAPAnswerException &) {
    }
    throw ESOAPHTTPException::status(statusText, answer.status, url);
}

} // namespace

THTTPRIO::THTTPRIO()
{
    ++liveObjects;
}

THTTPRIO::~THTTPRIO()
{
    --liveObjects;
}

void THTTPRIO::setDeadline(std::chrono::milliseconds total)
{
    // The total is kept beside the timer so that a post bounded by this deadline can report the
    // span it was allowed.
    m_deadline.setRemainingTime(total, Qt::PreciseTimer);
    m_deadlineTotal = total;
}

int THTTPRIO::LiveCount()
{
    return liveObjects;
}

std::shared_ptr<IInvokable> THTTPRIO::QueryInterface(const std::shared_ptr<THTTPRIO> &rio,
                                                     const QUuid &iid)
{
    if (!rio)
        return nullptr;
    const std::optional<TInterfaceEntry> entry = InvRegistry()->find(iid);
    // An unregistered interface, or one without an implement function, yields null instead of
    // throwing as Invoke does.
    if (!entry || !entry->info.implement)
        return nullptr;
    return entry->info.implement(rio);
}

QString THTTPRIO::Invoke(const QUuid &iid, const QString &method,
                         const QList<TSOAPArgument> &arguments)
{
    // Cleared first so that a call that fails leaves no value from an earlier call.
    m_lastModified.clear();
    const std::optional<TInterfaceEntry> entry = InvRegistry()->find(iid);
    if (!entry)
        throw ESOAPCallException(
            u"La interfaz %1 no está registrada para llamadas remotas"_s.arg(iid.toString()));
    const QUrl endpoint = endpointOf(m_url, *entry, m_wsdlLocation);
    if (!(entry->invokeOptions & ioDocument))
        throw ESOAPCallException(
            u"No se puede llamar a %1: el cliente SOAP solo envía mensajes de estilo documento y "
            u"esta interfaz no está registrada para ellos"_s.arg(entry->info.name));

    const TMethodInfo wire = entry->method(method);
    TSOAPPost post{endpoint,       entry->soapAction, QDeadlineTimer(m_timeout, Qt::PreciseTimer),
                   m_timeout,      m_connectTimeout,  MaxAnswerSize,
                   &m_requestsLeft};
    // With a 30 s timeout and 5 s left on the deadline, the post ends at the deadline, and allowed
    // becomes the deadline's full total rather than the timeout.
    if (m_deadline < post.deadline) {
        post.deadline = m_deadline;
        post.allowed = m_deadlineTotal;
    }
    const THTTPAnswer answer =
        postSOAPRequest(post, writeSOAPRequest(entry->nameSpace, wire.externalName, arguments));
    QString result = readAnswer(answer, *entry, wire, endpoint.toString());
    // Set only after readAnswer has returned, so it stays empty whenever the answer is rejected.
    m_lastModified = answer.lastModified;
    return result;
}
