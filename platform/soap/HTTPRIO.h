#pragma once

#include "platform/soap/IInvokable.h"
#include "platform/soap/SoapRequestWriter.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <limits>
#include <memory>

// The remote-interface object: where the calls of the interfaces taken from it
// go, and the one that makes each call. Only document-style SOAP 1.1 over HTTP
// is spoken; the object never reads a service description, so it needs a URL.
//
// Lifetime: the interfaces taken from an object hold it through the
// std::shared_ptr given to QueryInterface. An object made with make_shared
// therefore lives until the last of them is released; an object of the
// caller's may be lent through a non-owning pointer and is never freed here.
class THTTPRIO
{
public:
    static constexpr std::chrono::milliseconds DefaultConnectTimeout{10'000};
    static constexpr std::chrono::milliseconds DefaultTimeout{30'000};
    static constexpr qint64 MaxAnswerSize = qint64(1024) * 1024;

    THTTPRIO();
    ~THTTPRIO();

    THTTPRIO(const THTTPRIO &) = delete;
    THTTPRIO &operator=(const THTTPRIO &) = delete;

    // The endpoint that calls are posted to.
    QString URL() const { return m_url; }
    void setURL(const QString &url) { m_url = url; }

    // The service description and the service and port within it; recorded,
    // but a call on an object that has only these fails with ESOAPCallException.
    QString WSDLLocation() const { return m_wsdlLocation; }
    void setWSDLLocation(const QString &location) { m_wsdlLocation = location; }
    QString Service() const { return m_service; }
    void setService(const QString &service) { m_service = service; }
    QString Port() const { return m_port; }
    void setPort(const QString &port) { m_port = port; }

    // How long a call may take to reach the service and send its request, and
    // how long it may take in all, to the last byte of the answer, whatever
    // the service does meanwhile.
    std::chrono::milliseconds ConnectTimeout() const { return m_connectTimeout; }
    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    std::chrono::milliseconds Timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Limits shared by all the calls made through this object from now on,
    // for a user action that may take several calls and must end in bounded
    // time: together they end within `total`, each also within its Timeout,
    // and send at most `maxRequests` requests, counting those that the HTTP
    // stack sends again by itself.
    void setDeadline(std::chrono::milliseconds total);
    void setMaxRequests(int maxRequests) { m_requestsLeft = maxRequests; }
    int RequestsLeft() const { return m_requestsLeft; }

    // The interface of `rio` identified by `iid`, when that interface is
    // registered; null otherwise. The interface keeps `rio` alive.
    static std::shared_ptr<IInvokable> QueryInterface(const std::shared_ptr<THTTPRIO> &rio,
                                                      const QUuid &iid);

    // One call of operation `method` of interface `iid`: posts one request and
    // returns the text of the result element. Throws ESOAPCallException,
    // ESOAPHTTPException, ERemotableException or ESOAPAnswerException, or
    // EAbort when its wait is abandoned (see TWait).
    QString Invoke(const QUuid &iid, const QString &method, const QList<TSOAPArgument> &arguments);

    // The Last-Modified header of the answer to the last call that returned,
    // as sent: empty when it had none, and after a call that failed.
    QByteArray LastModified() const { return m_lastModified; }

    // How many objects exist; lets tests see that one has been freed.
    static int LiveCount();

private:
    QString m_url;
    QString m_wsdlLocation;
    QString m_service;
    QString m_port;
    std::chrono::milliseconds m_connectTimeout = DefaultConnectTimeout;
    std::chrono::milliseconds m_timeout = DefaultTimeout;
    QDeadlineTimer m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    std::chrono::milliseconds m_deadlineTotal{0};
    int m_requestsLeft = std::numeric_limits<int>::max();
    QByteArray m_lastModified;
};

// The interface `I` of `rio`, found by I::IID; null when it is not registered.
template <class I>
std::shared_ptr<I> QueryInterface(const std::shared_ptr<THTTPRIO> &rio)
{
    return std::dynamic_pointer_cast<I>(THTTPRIO::QueryInterface(rio, I::IID));
}
