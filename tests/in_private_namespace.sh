#!/bin/sh
# Runs a command in private mount and network namespaces: /dev/shm is a fresh
# tmpfs, so the named shared-memory blocks the command opens are its own, and
# the loopback interface is its own, and so are the ports it listens on. A
# panel running on this machine and the tests running beside it see none of
# them. Root unshares directly; another user does so in a user namespace that
# maps it to root.
#
#   in_private_namespace.sh COMMAND [ARGUMENT...]
#   in_private_namespace.sh --check    exits 0 when this machine allows it
set -eu
PATH="$PATH:/usr/sbin:/sbin"  # ip, for users whose PATH lacks the sbin folders
user=""
[ "$(id -u)" -eq 0 ] || user="--user --map-root-user"
[ "$1" = "--check" ] && set -- true
exec unshare $user --mount --net --propagation private \
  sh -c 'mount -t tmpfs -o mode=1777 private-shm /dev/shm && ip link set lo up && exec "$@"' in-private-namespace "$@"
