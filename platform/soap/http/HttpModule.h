#pragma once

#include "platform/soap/SoapHttpTransport.h"

// The HTTP exchange lives in a module of its own, loaded on the first request:
// Qt Network, and what it brings along (Kerberos, the proxy library), costs a
// start-up that most uses of the calculator never need. The program and the
// module share this header and nothing else, so each keeps its own copy of
// everything static: only plain data and the program's wait cross over, and
// no exception does.

// The program's wait, run by the module until its reply has finished.
class IHTTPWait
{
public:
    // The reply has finished, one way or another: exec() returns true.
    virtual void finish() = 0;
    // False when the wait was abandoned: nobody is left to take the answer.
    [[nodiscard]] virtual bool exec() = 0;

protected:
    ~IHTTPWait() = default;
};

// How one post ended.
struct THTTPPostOutcome
{
    enum class Kind { answered, failed, abandoned };

    Kind kind = Kind::failed;
    THTTPAnswer answer; // when answered, whatever its status
    QString failure;    // when failed: why, for the user, in Spanish
};

struct THTTPModule
{
    // Changes whenever anything in this header does; the program refuses a
    // module that does not match it.
    static constexpr int CurrentInterface = 2;

    int interfaceVersion;
    void (*post)(const TSOAPPost &post, const QByteArray &body, IHTTPWait &wait,
                 THTTPPostOutcome &outcome);
};

// The one symbol the module exports, looked up by this name.
#define CALC_HTTP_MODULE_ENTRY "calculadoraHttpModule"
using THTTPModuleEntry = const THTTPModule *(*)();
