#!/bin/sh
# Runs a command in a machine of its own for the portmapper tests: new user,
# network, mount and process namespaces, so that port 111 and reserved ports
# can be bound without touching the host. Loopback is up, /run and /proc are
# private,
# and with --rpcbind a real portmapper runs there until the command ends.
# The process namespace ends with the script: nothing is left behind.
#
#   portmap_netns.sh [--rpcbind] [--shim LIB] [--address A.B.C.D] [--as-uid N] -- command...
#
#   --rpcbind   start rpcbind and wait until it answers
#   --shim LIB  preload LIB into rpcbind (lets it drop its groups in a user
#               namespace, where setgroups is refused)
#   --address   add another address to the loopback device ("another host");
#               may be given several times
#   --as-uid N  run the command as uid N (no right to reserved ports)
#
# Exit status: the command's; 77 when namespaces are not permitted, 78 when
# rpcbind did not come up.
set -u
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH

if [ "${PORTMAP_NETNS_INSIDE:-}" != 1 ]; then
  if ! unshare -rnmpf --kill-child true 2>/dev/null; then
    echo "portmap_netns: user and network namespaces are not permitted here" >&2
    exit 77
  fi
  PORTMAP_NETNS_INSIDE=1 exec unshare -rnmpf --kill-child sh "$0" "$@"
fi
unset PORTMAP_NETNS_INSIDE

rpcbind=0 shim= address= as_uid=
while [ $# -gt 0 ]; do
  case "$1" in
    --rpcbind) rpcbind=1 ;;
    --shim) shim=$2; shift ;;
    --address) address="$address $2"; shift ;;
    --as-uid) as_uid=$2; shift ;;
    --) shift; break ;;
    *) echo "portmap_netns: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

mount -t tmpfs -o mode=0755 tmpfs /run || exit 77
# The namespace's own processes, under the pids that kill() takes here.
mount -t proc proc /proc || exit 77
ip link set lo up || exit 77
for a in $address; do
  ip addr add "$a/32" dev lo || exit 77
done

rpcbind_pid=
stop_rpcbind() {
  if [ -n "$rpcbind_pid" ]; then
    kill "$rpcbind_pid" 2>/dev/null
    wait "$rpcbind_pid" 2>/dev/null
    rpcbind_pid=
  fi
}
trap stop_rpcbind EXIT
trap 'exit 143' INT TERM

if [ "$rpcbind" = 1 ]; then
  # rpcbind changes to its own account; here only uid 0 exists, so that
  # account is made to stand for it.
  sed 's/^_rpc:[^:]*:[0-9]*:[0-9]*:/_rpc:x:0:0:/' /etc/passwd > /run/passwd
  mount --bind /run/passwd /etc/passwd || exit 77
  if [ -n "$shim" ]; then
    LD_PRELOAD="$shim" /usr/sbin/rpcbind -f &
  else
    /usr/sbin/rpcbind -f &
  fi
  rpcbind_pid=$!
  tries=0
  until rpcinfo -p 127.0.0.1 >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$rpcbind_pid" 2>/dev/null; then
      echo "portmap_netns: rpcbind did not start" >&2
      exit 78
    fi
    sleep 0.05
  done
fi

if [ -n "$as_uid" ]; then
  unshare -U --map-user="$as_uid" --map-group="$as_uid" "$@"
else
  "$@"
fi
status=$?
stop_rpcbind
exit $status
