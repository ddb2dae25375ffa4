#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class THTTPRIO;

// The base of every remote interface. Interfaces are handed out as
// std::shared_ptr, which does the reference counting: the object behind an
// interface lives as long as the last reference to it.
class IInvokable
{
public:
    virtual ~IInvokable() = default;

protected:
    IInvokable() = default;
    IInvokable(const IInvokable &) = default;
    IInvokable &operator=(const IInvokable &) = default;
};

// What the SOAP client knows of an interface type: its identifier, its name,
// the module that declares it, and how to make its implementation that sends
// each call through a given remote-interface object (which the implementation
// keeps alive).
struct TInterfaceInfo
{
    using Implementation = std::function<std::shared_ptr<IInvokable>(std::shared_ptr<THTTPRIO>)>;

    QUuid iid;
    QString name;
    QString unitName;
    Implementation implement;
};
