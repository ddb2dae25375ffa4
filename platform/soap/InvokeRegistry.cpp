#include "platform/soap/InvokeRegistry.h"

using namespace Qt::StringLiterals;

namespace {

// Reads one setting out of "[Name='value', Other='value']". A plain scan, not
// a regular expression: the bindings register before main, and a pattern
// there would run the PCRE2 compiler and its JIT at every start, and keep
// half a megabyte of them resident, for one short text.
QString optionValue(QStringView options, QStringView name)
{
    qsizetype equals = 0;
    while ((equals = options.indexOf(u'=', equals)) >= 0) {
        // The setting's name: the word before "=".
        qsizetype end = equals;
        while (end > 0 && options[end - 1].isSpace())
            --end;
        qsizetype begin = end;
        while (begin > 0 && (options[begin - 1].isLetterOrNumber() || options[begin - 1] == u'_'))
            --begin;

        // Its value: what the quotes after "=" enclose.
        qsizetype open = equals + 1;
        while (open < options.size() && options[open].isSpace())
            ++open;
        if (open == options.size() || options[open] != u'\'') {
            equals = open;
            continue;
        }
        const qsizetype close = options.indexOf(u'\'', open + 1);
        if (close < 0)
            break;
        if (begin < end
            && options.sliced(begin, end - begin).compare(name, Qt::CaseInsensitive) == 0)
            return options.sliced(open + 1, close - open - 1).toString();
        equals = close + 1;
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
    Q_UNUSED(documentation);
    Q_UNUSED(externalName);
    TInterfaceEntry &registered = entry(info);
    registered.nameSpace = nameSpace;
    registered.encoding = encoding;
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
