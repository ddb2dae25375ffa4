#include "platform/soap/SoapHttpTransport.h"

#include "platform/Wait.h"
#include "platform/soap/SoapExceptions.h"
#include "platform/soap/http/HttpModule.h"

#include <QCoreApplication>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace {

QString &modulePathSetting()
{
    static QString path;
    return path;
}

// Where the program is installed, the module lies at the same place relative
// to it: in a folder of the program's own under the library folder, or beside
// it on Windows.
QString modulePath()
{
    if (!modulePathSetting().isEmpty())
        return modulePathSetting();
    return QCoreApplication::applicationDirPath() + u'/' + QStringLiteral(CALC_HTTP_MODULE_PATH);
}

ESOAPHTTPException failure(const TSOAPPost &post, const QString &reason, bool refused = false)
{
    return ESOAPHTTPException::transport(reason, post.url.toString(), post.soapAction, refused);
}

// Loaded once and kept for the rest of the run: nothing unloads it.
const THTTPModule &httpModule(const TSOAPPost &post)
{
    static const THTTPModule *module = nullptr;
    if (module)
        return *module;

    const QString path = modulePath();
    QLibrary library(path);
    const auto entry = reinterpret_cast<THTTPModuleEntry>(library.resolve(CALC_HTTP_MODULE_ENTRY));
    if (!entry)
        throw failure(post, u"No se ha podido cargar el módulo de red del programa: %1"_s.arg(
                                library.errorString()));
    const THTTPModule *loaded = entry();
    if (loaded->interfaceVersion != THTTPModule::CurrentInterface)
        throw failure(
            post, u"El módulo de red %1 no corresponde a esta versión del programa"_s.arg(path));
    module = loaded;
    return *module;
}

class ProgramWait final : public IHTTPWait
{
public:
    void finish() override { m_wait.finish(); }
    bool exec() override { return m_wait.exec(); }

private:
    TWait m_wait;
};

} // namespace

void setHttpTransportModule(const QString &path)
{
    modulePathSetting() = path;
}

THTTPAnswer postSOAPRequest(const TSOAPPost &post, const QByteArray &body)
{
    const THTTPModule &module = httpModule(post);
    ProgramWait wait;
    THTTPPostOutcome outcome;
    module.post(post, body, wait, outcome);
    switch (outcome.kind) {
    case THTTPPostOutcome::Kind::answered:
        break;
    case THTTPPostOutcome::Kind::failed:
        throw failure(post, outcome.failure, outcome.refused);
    case THTTPPostOutcome::Kind::abandoned:
        throw EAbort();
    }
    return outcome.answer;
}
