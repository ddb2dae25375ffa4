#!/usr/bin/env bash
# Installs what is missing, builds the calculator and its rate service, and
# opens the calculator with the service beside it: on a free loopback port,
# its copy of the rates in the build tree, ended when the calculator closes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset release
cmake --build --preset release --target calculadora calculadora-divisas

build=build/release
coproc service {
    exec "$build/divisas/calculadora-divisas" --listen 127.0.0.1:0 \
        --cache-dir "$build/divisas-cache" 2>>"$build/calculadora-divisas.log"
}
service_pid=$service_PID
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT

# Its first line is the address it serves on.
if ! read -r -t 30 url <&"${service[0]}"; then
    echo "El servicio de divisas no ha arrancado; véase $build/calculadora-divisas.log" >&2
    exit 1
fi
echo "Servicio de divisas en $url (registro en $build/calculadora-divisas.log)"
CALCULADORA_DIVISAS_URL="$url" "$build/app/calculadora"
