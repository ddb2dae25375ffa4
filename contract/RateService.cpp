/*
 * Builds the local service address from the shared port and path, and tests whether a URL can
 * address a service.
 */
#include "contract/RateService.h"

using namespace Qt::StringLiterals;

namespace RateService {

QString builtInAddress()
{
    return u"http://127.0.0.1:%1%2"_s.arg(port).arg(QLatin1StringView(path));
}

bool isServiceUrl(const QUrl &url)
{
    const bool web = url.scheme() == u"http"_s || url.scheme() == u"https"_s;
    return url.isValid() && web && !url.host().isEmpty();
}

} // namespace RateService
