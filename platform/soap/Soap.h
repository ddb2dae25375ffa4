#pragma once

// The SOAP 1.1 client as a binding uses it: the invokable interface base, the
// invocation registry, the remote-interface object, the implementing half of
// a remote interface, and the exceptions a call can end with.

#include "platform/soap/HTTPRIO.h"
#include "platform/soap/IInvokable.h"
#include "platform/soap/InvokeRegistry.h"
#include "platform/soap/RemoteInterface.h"
#include "platform/soap/SoapExceptions.h"
