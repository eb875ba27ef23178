#!/usr/bin/env bash
# The network-file-system tier: workstations on one GlusterFS volume.
#
# A one-brick volume is served inside a private mount, network and process
# namespace made for the run (nothing is mounted or listens on the host),
# and mounted with the FUSE client as workstations:
#   ws1  in the server's own network namespace;
#   ws2  in a network namespace of its own, joined to the server's by a veth
#        pair, so that nftables there can cut it off;
#   wsd  with the client's default cache timeouts, for the directory cache's
#        test of a mount whose attributes may be old.
# The volume has the settings that make every workstation see the others'
# changes at once (docs/multi-workstation.md); then the cross-workstation
# tests, a chosen part of the platform's and the store's unit tests with
# their scratch files on the mount, two host users on one list there (each
# identified by its login; two of one host group sharing it), and the soak
# across the workstations run.
# Everything is taken down however the run ends.
#
# Usage: scripts/test-netfs.sh [BUILD_DIR]   (default: build, built if needed)
# Ends with "netfs: N passed, N failed, N skipped"; skipped, with the reason,
# where FUSE or the namespaces are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" != "--inside" ]; then
    build=$(realpath -m "${1:-build}")
    skip() { echo "== network file system: skipped: $*"; echo "netfs: 0 passed, 0 failed, 0 skipped"; exit 0; }
    [ "$(id -u)" -eq 0 ] || skip "needs root (a FUSE mount and namespaces of its own)"
    [ -c /dev/fuse ] || skip "no /dev/fuse on this machine"
    unshare --mount --net --pid --fork --mount-proc true 2>/dev/null ||
        skip "mount, network and process namespaces cannot be made here"
    scripts/install-deps.sh glusterfs-server glusterfs-client nftables iproute2
    if [ ! -x "$build/tests/netfs/netfs_tests" ]; then
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build "$build" -j"$(nproc)"
    fi
    scratch=$(mktemp -d /tmp/qd-netfs.XXXXXX)
    chmod 755 "$scratch"   # the mounts below it are walked by the host users' tests
    # The namespaces end with their first process (unshare --kill-child
    # kills it when unshare dies), and every process in them with it; what
    # is left is the scratch directory, removed here. unshare ignores TERM
    # while it waits, so the first process inside is asked to end (its
    # teardown runs once the test in its foreground has ended) and unshare
    # is killed after 10 s if it has not.
    ns=""
    stop_ns() {
        local inner
        inner=$(cat /proc/"$ns"/task/"$ns"/children 2>/dev/null || true)
        [ -z "$inner" ] || kill -TERM $inner 2>/dev/null || true
        for _ in $(seq 100); do kill -0 "$ns" 2>/dev/null || return 0; sleep 0.1; done
        kill -KILL "$ns" 2>/dev/null || true
    }
    trap '[ -z "$ns" ] || stop_ns; wait; rm -rf "$scratch"' EXIT
    trap 'exit 143' TERM HUP INT
    started=$(date +%s)
    status=0
    unshare --mount --net --pid --fork --mount-proc --propagation private --kill-child \
        "$root/scripts/test-netfs.sh" --inside "$build" "$scratch" &
    ns=$!
    wait "$ns" || status=$?
    ns=""
    echo "== network file system: $(( $(date +%s) - started )) s"
    exit "$status"
fi

# ---- inside the namespaces ---------------------------------------------------
build=$2
scratch=$3
volume=qd
brick=$scratch/brick
server=127.0.0.2          # gluster refuses a brick on 127.0.0.1
ws2_server=169.254.77.1   # the server's end of workstation 2's veth pair
ws2_address=169.254.77.2
mkdir -p "$scratch"/{lib,log,run,ws1,ws2,wsd} "$brick"
chmod 700 "$scratch"/{lib,log,run}   # glusterd's state is root's alone (the brick's root is the volume's: its modes are the mount's)

pids=()
teardown() {
    set +e
    for m in "$scratch"/ws1 "$scratch"/ws2 "$scratch"/wsd; do
        mountpoint -q "$m" && umount -l "$m"
    done
    for f in /run/gluster/vols/"$volume"/*.pid; do
        [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null
    done
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
}
trap teardown EXIT
# This script is the first process of its process namespace, where a signal
# without a handler is not delivered: unshare passes the outer script's TERM
# on, and it must end the run here too.
trap 'exit 143' TERM HUP INT

# glusterd's state, run and log directories are the run's own, and so is
# /run, where glusterd and the gluster command meet (glusterd.socket) and
# the network namespaces are named: another run beside this one, or a
# glusterd of the host, is never talked to.
mount --bind "$scratch/lib" /var/lib/glusterd
mount --bind "$scratch/log" /var/log/glusterfs
mount -t tmpfs -o size=16m,mode=755 qd-netfs-run /run
mkdir -p /run/gluster /run/netns
mount --bind "$scratch/run" /run/gluster
ip link set lo up

# The run's host users: /etc is a copy of the host's for the run, so that the
# two users and the group made here (and those the host-user tests make)
# exist only inside the namespaces and go with them however the run ends;
# the host's own user database is never written. Each workstation's
# programs run as one of the two (QD_NETFS_USERS=FIRST:SECOND:GROUP), each
# with a group of its own and the shared group beside it, as logins have.
mkdir -m 700 "$scratch/host"
cp -a /etc "$scratch/host/etc"
mount --bind "$scratch/host/etc" /etc
groupadd qdwsg
for u in qdws1 qdws2; do useradd -M -U -G qdwsg -s /usr/sbin/nologin "$u"; done

# Workstation 2's network: its own namespace, a veth pair to the server's.
ip netns add ws2
ip link add qdsrv2 type veth peer name qdws2
ip link set qdws2 netns ws2
ip addr add "$ws2_server/30" dev qdsrv2
ip link set qdsrv2 up
nsenter --net=/run/netns/ws2 sh -c "ip link set lo up && ip addr add $ws2_address/30 dev qdws2 && ip link set qdws2 up"

t0=$(date +%s%N)
glusterd -N -p "$scratch/glusterd.pid" &
pids+=($!)
g() { gluster --mode=script "$@" >/dev/null; }
for _ in $(seq 100); do g volume list 2>/dev/null && break; sleep 0.1; done
g volume create "$volume" "$server:$brick" force
# Coherence: no translator keeps metadata, names or data of its own on the
# client, so every workstation's look goes to the brick.
for option in performance.stat-prefetch performance.quick-read performance.io-cache performance.read-ahead \
              performance.readdir-ahead performance.write-behind performance.open-behind performance.nl-cache; do
    g volume set "$volume" "$option" off
done
# A brick restart fails every descriptor that held a lock instead of
# dropping its locks in silence.
g volume set "$volume" client.strict-locks on
# A cut-off workstation is noticed in seconds, not in the defaults' 42, so
# that the partition tests wait for the server as a person would for a
# minute: the client's ping, the server's keepalive and its TCP timeout.
g volume set "$volume" network.ping-timeout 5
g volume set "$volume" server.keepalive-time 2
g volume set "$volume" server.keepalive-interval 1
g volume set "$volume" server.keepalive-count 2
g volume set "$volume" server.tcp-user-timeout 4
g volume start "$volume"

# The workstations: no kernel cache of attributes, names or data.
coherent=(--direct-io-mode=enable --attribute-timeout=0 --entry-timeout=0 --negative-timeout=0)
glusterfs -N --volfile-server="$server" --volfile-id="$volume" "${coherent[@]}" \
    -l "$scratch/ws1.log" "$scratch/ws1" &
pids+=($!)
nsenter --net=/run/netns/ws2 glusterfs -N --volfile-server="$ws2_server" --volfile-id="$volume" \
    --xlator-option="$volume-client-0.remote-host=$ws2_server" "${coherent[@]}" \
    -l "$scratch/ws2.log" "$scratch/ws2" &
pids+=($!)
glusterfs -N --volfile-server="$server" --volfile-id="$volume" -l "$scratch/wsd.log" "$scratch/wsd" &
pids+=($!)
for _ in $(seq 100); do
    mountpoint -q "$scratch/ws1" && mountpoint -q "$scratch/ws2" && mountpoint -q "$scratch/wsd" && break
    sleep 0.1
done
for m in ws1 ws2 wsd; do
    mountpoint -q "$scratch/$m" || { echo "netfs: workstation $m was not mounted"; tail -20 "$scratch/$m.log"; exit 1; }
done
echo "== network file system: volume up and mounted three times in $(( ($(date +%s%N) - t0) / 1000000 )) ms"

# What the tests may do to the network and the server.
cat > "$scratch/control" <<EOF
#!/usr/bin/env bash
# control cut|mend WORKSTATION, control brick-restart
set -eu
case "\$1" in
cut) nsenter --net=/run/netns/\$2 nft -f - <<'NFT'
table inet qdcut {
  chain out { type filter hook output priority 0; policy drop; oifname "lo" accept; }
  chain in { type filter hook input priority 0; policy drop; iifname "lo" accept; }
}
NFT
;;
mend) nsenter --net=/run/netns/\$2 nft delete table inet qdcut ;;
brick-restart)
    for f in /run/gluster/vols/$volume/*.pid; do kill -9 "\$(cat "\$f")"; done
    sleep 0.5
    gluster --mode=script volume start $volume force >/dev/null
    for _ in \$(seq 100); do
        gluster --mode=script volume status $volume 2>/dev/null | grep -q '^Brick.* Y ' && break
        sleep 0.1
    done ;;
*) echo "control: unknown \$1" >&2; exit 1 ;;
esac
EOF
chmod +x "$scratch/control"

mkdir -p "$scratch/ws1/tmp" "$scratch/wsd/tmp"
chmod 1777 "$scratch/ws1/tmp"   # as /tmp: the host users' tests make their files there too
export QD_BINARY_DIR=$build QD_SOURCE_DIR=$root
export QD_WORKSTATIONS="$scratch/ws1:$scratch/ws2"
export QD_DEFAULT_MOUNT="$scratch/wsd"
export QD_NETFS_CONTROL="$scratch/control"
export QD_NETFS_USERS=qdws1:qdws2:qdwsg

# QD_NETFS_COMMAND: a command run on the mounts instead of the tests (the
# figures of docs/multi-workstation.md are taken so).
if [ -n "${QD_NETFS_COMMAND:-}" ]; then
    export QD_NETFS_SCRATCH=$scratch
    bash -c "$QD_NETFS_COMMAND"
    exit
fi

passed=0 failed=0 skipped=0
run() {   # run NAME TMPDIR BINARY [ARGS...]: one gtest binary, its counts added
    local name=$1 tmp=$2
    shift 2
    # QD_NETFS_ONLY=NAME runs that part alone, e.g. while working on it.
    [ -z "${QD_NETFS_ONLY:-}" ] || [ "$QD_NETFS_ONLY" = "$name" ] || return 0
    local out=$scratch/$name.out rc=0 began=$SECONDS
    echo "== network file system: $name"
    TMPDIR=$tmp "$@" --gtest_brief=1 ${QD_NETFS_GTEST_ARGS:-} >"$out" 2>&1 || rc=$?
    # The whole output of a failed run; of a good one its summary and what it skipped and why.
    if [ "$rc" -ne 0 ] || [ -n "${QD_NETFS_VERBOSE:-}" ]; then cat "$out"; else grep -E -A1 '^\[  (PASSED  |SKIPPED )\]|: Skipped$|^soak' "$out" | grep -v '^--$' || true; fi
    local p f s
    p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$out" | tail -1)
    f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$out" | tail -1)
    s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p' "$out" | tail -1)
    passed=$((passed + ${p:-0})); failed=$((failed + ${f:-0})); skipped=$((skipped + ${s:-0}))
    echo "   ($name: $((SECONDS - began)) s)"
    if [ "$rc" -ne 0 ] && [ "${f:-0}" -eq 0 ]; then failed=$((failed + 1)); echo "netfs: $name ended with $rc"; fi
}

run workstations "$scratch/ws1/tmp" "$build/tests/netfs/netfs_tests" --gtest_filter="${QD_NETFS_FILTER:-*}"
# (Not the free-space figures: they compare two looks at a disk that other
# work beside the run fills and empties, and the brick lies on that disk.)
run platform "$scratch/ws1/tmp" "$build/tests/platform/platform_tests" \
    --gtest_filter='SharingTest.*:FilesTest.*:PathsTest.*:DirCacheTest.*:FindTest.*:-PathsTest.FreeSpaceFigures'
run platform-default-mount "$scratch/wsd/tmp" "$build/tests/platform/platform_tests" \
    --gtest_filter='DirCacheTest.AnotherProcessesChangesAreSeenAtOnce'
run store "$scratch/ws1/tmp" "$build/tests/store/store_tests" \
    --gtest_filter='BusyWaitTest.*:ActivityTest.*:StateLetterTest.*:RemovalList.*:FileSetTest.*'
run host-users "$scratch/ws1/tmp" "$build/tests/e2e/e2e_tests" --gtest_filter='HostUsers.*:GroupUsers.*'
QD_SOAK_SECONDS=${QD_NETFS_SOAK_SECONDS:-20} run soak "$scratch/ws1/tmp" "$build/tests/e2e/e2e_tests" \
    --gtest_filter='Soak.ProcessesKilledAtRandomLeaveASoundIndexList'

echo "netfs: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
