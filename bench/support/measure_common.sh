# What the measuring scripts share, sourced by bench/measure_runtime.sh and
# bench/measure_long_run.sh: a work directory and the processes and fixture trees to
# clean up at exit, and fixture trees bound over /sys/class in a private mount namespace.

workdir=$(mktemp -d)
pids=()
trees=""
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$workdir"
    [[ -z $trees ]] || rm -rf "$trees"
}
trap cleanup EXIT

# A tree's thermal zones zone0..zone(N-1) under "$1", with readings 40 C, 40.7 C, ...,
# and empty hwmon and power_supply classes.
make_zones_tree() {
    local tree=$1 n=$2
    for ((i = 0; i < n; i++)); do
        mkdir -p "$tree/class/thermal/thermal_zone$i"
        echo "zone$i" >"$tree/class/thermal/thermal_zone$i/type"
        echo $((40000 + i * 700)) >"$tree/class/thermal/thermal_zone$i/temp"
    done
    mkdir -p "$tree/class/hwmon" "$tree/class/power_supply"
}

ns_script='set -e
root=$1; shift
mount -t tmpfs tmpfs /sys/class
for d in thermal hwmon power_supply; do
  mkdir /sys/class/$d
  mount --bind "$root/class/$d" /sys/class/$d
done
exec "$@"'
ns_flags=(--mount)
[[ $(id -u) -eq 0 ]] || ns_flags=(--user --map-root-user --mount)
# Runs the command after the tree with the tree's classes as /sys/class.
in_tree() {
    local root=$1
    shift
    unshare "${ns_flags[@]}" -- /bin/sh -c "$ns_script" sh "$root" "$@"
}
