#pragma once

#include "platform/soap/IInvokable.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

// How the calls of an interface become messages.
enum TInvokeOption {
    // Document style: the body holds one element named after the operation, in
    // the interface's namespace, whose children are the parameters.
    ioDocument = 0x1,
};

// One operation's wire names: `externalName` empty keeps the operation's own
// name; `returnName` is the element that carries its result.
struct TMethodInfo
{
    QString externalName;
    QString returnName;
};

// Everything registered for one interface.
struct TInterfaceEntry
{
    TInterfaceInfo info;
    QString nameSpace;
    QString encoding;
    QString soapAction;
    int invokeOptions = 0;
    QHash<QString, TMethodInfo> methods;

    // The wire names of `method`: those registered, else the method's own
    // name and "<method>Result".
    TMethodInfo method(const QString &name) const;
};

// The process-wide record of invokable interfaces. It is filled by the
// bindings' start-up registrations, before any call, and then only read.
class TInvokableClassRegistry
{
public:
    // An interface's documentation and external name change nothing this
    // client writes, so they are not kept.
    void RegisterInterface(const TInterfaceInfo &info, const QString &nameSpace,
                           const QString &encoding, const QString &documentation,
                           const QString &externalName);
    void RegisterDefaultSOAPAction(const TInterfaceInfo &info, const QString &action);
    void RegisterInvokeOptions(const TInterfaceInfo &info, TInvokeOption option);
    // `options` is a bracketed list of settings, of which ReturnName is read:
    // "[ReturnName='ConversionRateResult']".
    void RegisterMethodInfo(const TInterfaceInfo &info, const QString &name,
                            const QString &externalName, const QString &options, int flags);

    // The entry of the interface with identifier `iid`, if it was registered.
    std::optional<TInterfaceEntry> find(const QUuid &iid) const;

private:
    TInterfaceEntry &entry(const TInterfaceInfo &info);

    QHash<QUuid, TInterfaceEntry> m_entries;
};

// The one registry. Built on first use, so a registration may run from any
// static initialiser, in whatever order the linker puts them.
TInvokableClassRegistry *InvRegistry();
