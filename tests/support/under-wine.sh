#!/bin/sh
# under-wine.sh WINE PROGRAM [ARGUMENT...]
#
# Runs a test built for Windows under Wine the way CTest runs it on Linux.
# Wine hands a Windows program none of the variables named QT_*, so that a
# test's QT_SCALE_FACTOR or QT_QPA_PLATFORM would not reach it; it hands on
# WINEQT_X as QT_X instead. And a program with no console sends Qt's messages,
# Qt Test's report among them, to the debugger rather than to its output,
# where CTest reads them.
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 WINE PROGRAM [ARGUMENT...]" >&2
    exit 2
fi

for name in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    export "WINE$name=$(printenv "$name")"
done
export WINEQT_FORCE_STDERR_LOGGING=1
exec "$@"
