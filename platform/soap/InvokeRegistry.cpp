#include "platform/soap/InvokeRegistry.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Reads one setting out of "[Name='value', Other='value']".
QString optionValue(const QString &options, const QString &name)
{
    static const QRegularExpression setting(u"(\\w+)\\s*=\\s*'([^']*)'"_s);
    for (const QRegularExpressionMatch &match : setting.globalMatch(options)) {
        if (match.captured(1).compare(name, Qt::CaseInsensitive) == 0)
            return match.captured(2);
    }
    return {};
}

} // namespace

TMethodInfo TInterfaceEntry::method(const QString &name) const
{
    TMethodInfo wire = methods.value(name);
    if (wire.externalName.isEmpty())
        wire.externalName = name;
    if (wire.returnName.isEmpty())
        wire.returnName = name + u"Result"_s;
    return wire;
}

void TInvokableClassRegistry::RegisterInterface(const TInterfaceInfo &info,
                                                const QString &nameSpace, const QString &encoding,
                                                const QString &documentation,
                                                const QString &externalName)
{
    TInterfaceEntry &registered = entry(info);
    registered.nameSpace = nameSpace;
    registered.encoding = encoding;
    registered.documentation = documentation;
    registered.externalName = externalName;
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const TInterfaceInfo &info,
                                                        const QString &action)
{
    entry(info).soapAction = action;
}

void TInvokableClassRegistry::RegisterInvokeOptions(const TInterfaceInfo &info,
                                                    TInvokeOption option)
{
    entry(info).invokeOptions |= option;
}

void TInvokableClassRegistry::RegisterMethodInfo(const TInterfaceInfo &info, const QString &name,
                                                 const QString &externalName,
                                                 const QString &options, int flags)
{
    Q_UNUSED(flags); // no flag changes how this client writes a call
    const QString returnName = optionValue(options, u"ReturnName"_s);
    entry(info).methods.insert(name, TMethodInfo{externalName, returnName});
}

std::optional<TInterfaceEntry> TInvokableClassRegistry::find(const QUuid &iid) const
{
    const auto found = m_entries.constFind(iid);
    if (found == m_entries.constEnd())
        return std::nullopt;
    return *found;
}

TInterfaceEntry &TInvokableClassRegistry::entry(const TInterfaceInfo &info)
{
    TInterfaceEntry &registered = m_entries[info.iid];
    registered.info = info;
    return registered;
}

TInvokableClassRegistry *InvRegistry()
{
    static TInvokableClassRegistry registry;
    return &registry;
}
