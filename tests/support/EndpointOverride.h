#pragma once

#include "rates/ServiceEndpoint.h"

#include <QString>
#include <QtGlobal>

namespace calc::test {

// Points this process's currency lookups at `url` for as long as it lives,
// then gives them back the endpoint they had, so that a test leaves the
// built-in address as it found it. Overrides nest.
class EndpointOverride
{
public:
    explicit EndpointOverride(const QString &url)
        : m_previous(NS_CurrencyConvertor::DefaultEndpoint())
    {
        NS_CurrencyConvertor::SetDefaultEndpoint(url);
    }
    ~EndpointOverride() { NS_CurrencyConvertor::SetDefaultEndpoint(m_previous); }
    Q_DISABLE_COPY_MOVE(EndpointOverride)

private:
    QString m_previous;
};

} // namespace calc::test
