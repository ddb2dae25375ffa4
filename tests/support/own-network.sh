#!/bin/sh
# own-network.sh COMMAND [ARGUMENT...]
#
# Runs COMMAND in a network namespace of its own, where the loopback interface
# is the only one and is up. A test that listens at the calculator's built-in
# address, a fixed port, finds it free there whatever this machine runs at it
# (the installed rate service's socket, another build's tests).
#
# As root the namespace needs nothing more; an ordinary user is root inside a
# user namespace of their own, where the system allows those. Where neither
# can be had, or "ip" (Debian package iproute2) is missing, the test is
# skipped, and the line that says why is what its CTest entry looks for
# (SKIP_REGULAR_EXPRESSION).
set -u

skip() {
    echo "own-network.sh: skipped: $1" >&2
    exit 77
}

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi
command -v ip >/dev/null 2>&1 || skip "no ip command to bring up the loopback interface (iproute2)"

# The command replaces the shell, and the shell replaced unshare, so a
# timeout's signal reaches the test itself.
up='ip link set lo up && exec "$@"'
if unshare --net true 2>/dev/null; then
    exec unshare --net sh -c "$up" own-network "$@"
fi
if unshare --net --map-root-user true 2>/dev/null; then
    exec unshare --net --map-root-user sh -c "$up" own-network "$@"
fi
skip "this user may not make a network namespace (unshare --net, or with --map-root-user)"
