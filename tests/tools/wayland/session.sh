#!/usr/bin/env bash
# Runs a command on a headless Wayland desktop of its own: sway (XWayland
# on) with a private session bus, pipewire and the desktop portal with its
# wlr and gtk back ends; then takes it all down.
#   tests/tools/wayland/session.sh COMMAND [ARGUMENT...]
# Sway refuses to run as root: as root, the compositor runs as the system
# user fennrow-test (made here when missing); everything else runs as the
# caller, who reaches the compositor's socket as root may.
# FENNROW_WAYLAND_TIMEOUT (seconds, default 900) bounds the command.
set -euo pipefail

limit=${FENNROW_WAYLAND_TIMEOUT:-900}
top=$(mktemp -d /tmp/fennrow-wayland.XXXXXX)
chmod 0755 "$top"
compositor_dir=$top/compositor # the compositor's runtime folder
run_dir=$top/run               # everyone else's
mkdir -m 0700 "$compositor_dir" "$run_dir"
pids=()

cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ] && [ -f "$top/sway.log" ]; then
    echo "--- compositor log (last lines)" >&2
    tail -n 20 "$top/sway.log" >&2 || true
  fi
  rm -rf "$top"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to 20 s for a test to pass.
await() {
  local what=$1
  shift
  for _ in $(seq 200); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  echo "session.sh: $what did not come up" >&2
  return 1
}

as_compositor=()
if [ "$(id -u)" -eq 0 ]; then
  user=fennrow-test
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --home-dir /nonexistent --no-create-home --shell /usr/sbin/nologin "$user"
  chown "$user" "$compositor_dir"
  as_compositor=(runuser -u "$user" --)
fi

cat >"$top/sway.conf" <<CONF
xwayland enable
default_border none
focus_follows_mouse no
# A bar for the tray tests, hidden: they show it and run swaybar for it on
# the session bus below.
bar {
  id tray
  output HEADLESS-1
  mode invisible
  swaybar_command true
}
# XWayland lets in only the compositor's user: let the caller's X clients in.
exec sh -c 'xhost +local: >/dev/null; printf "%s\n%s\n" "\$DISPLAY" "\$XAUTHORITY" > $compositor_dir/display.tmp && mv $compositor_dir/display.tmp $compositor_dir/display'
CONF

(cd "$top" && exec "${as_compositor[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$compositor_dir" \
  XDG_RUNTIME_DIR="$compositor_dir" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  WLR_HEADLESS_OUTPUTS=1 sway -c "$top/sway.conf" >"$top/sway.log" 2>&1) &
pids+=($!)
await "the compositor" sh -c "ls '$compositor_dir'/wayland-* >/dev/null 2>&1 && test -s '$compositor_dir/display'"

socket=$(ls "$compositor_dir"/wayland-* | grep -v '\.lock$' | head -n 1)
export WAYLAND_DISPLAY=$socket
DISPLAY=$(sed -n 1p "$compositor_dir/display")
XAUTHORITY=$(sed -n 2p "$compositor_dir/display")
export DISPLAY XAUTHORITY
[ -n "$XAUTHORITY" ] || unset XAUTHORITY
export SWAYSOCK=$(ls "$compositor_dir"/sway-ipc.*.sock | head -n 1)
export XDG_RUNTIME_DIR=$run_dir
export XDG_CURRENT_DESKTOP=sway
export XDG_SESSION_TYPE=wayland
export FENNROW_WAYLAND_SESSION=1
unset DBUS_SESSION_BUS_ADDRESS

# A session bus that starts the portal and its back ends on demand, with
# this environment.
cat >"$top/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$run_dir/bus</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$top/bus.conf" --nofork --nopidfile >/dev/null 2>"$top/bus.log" &
pids+=($!)
await "the session bus" test -S "$run_dir/bus"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$run_dir/bus

# The portal's wlr back end ends at once without pipewire.
pipewire >"$top/pipewire.log" 2>&1 &
pids+=($!)
await "pipewire" test -S "$run_dir/pipewire-0"

status=0
timeout --kill-after=10 "$limit" "$@" || status=$?
if [ "$status" -eq 124 ]; then
  echo "session.sh: gave up after $limit s" >&2
fi
exit "$status"
