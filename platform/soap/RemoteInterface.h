#pragma once

#include "platform/soap/HTTPRIO.h"
#include "platform/soap/IInvokable.h"
#include "platform/soap/SoapRequestWriter.h"

#include <QMetaEnum>
#include <QString>

#include <memory>

// The implementing half of a remote interface: a binding derives its
// interface's implementation from the interface and from this, and forwards
// each operation to call(). Holds the remote-interface object it came from, so
// that object lives as long as the interface does.
class TRemoteInterface
{
public:
    TRemoteInterface(std::shared_ptr<THTTPRIO> rio, const QUuid &iid);
    virtual ~TRemoteInterface();

    TRemoteInterface(const TRemoteInterface &) = delete;
    TRemoteInterface &operator=(const TRemoteInterface &) = delete;

    THTTPRIO *RIO() const { return m_rio.get(); }

protected:
    // One call whose result is an XML Schema double; a result that is not
    // one throws ESOAPAnswerException.
    double callForDouble(const QString &method, const QList<TSOAPArgument> &arguments) const;

    // An enumeration value as it goes on the wire: its enumerator's name.
    template <class Enum>
    static QString enumText(Enum value)
    {
        const char *key = QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value));
        if (!key)
            throwNotEnumerator(QMetaEnum::fromType<Enum>().name(), static_cast<int>(value));
        return QString::fromLatin1(key);
    }

private:
    [[noreturn]] static void throwNotEnumerator(const char *enumName, int value);

    std::shared_ptr<THTTPRIO> m_rio;
    QUuid m_iid;
};

// The remote-interface object behind `intf`, or null when it has none.
THTTPRIO *RemoteObjectOf(const IInvokable *intf);
