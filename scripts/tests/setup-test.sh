#!/usr/bin/env bash
# scripts/setup against stand-in package tools (dpkg-query, apt-get and sudo on PATH), so nothing
# is installed: which lock it takes and when, and how it waits for apt's locks. Run as root, the
# set-up runs as a second user (nobody) beside a lock file root left; otherwise beside one this
# user may not write, which refuses the same way.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/miravel-setup-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The set-up's user must reach everything here, wherever the clone lives.
chmod 755 "$work"
mkdir -m 755 "$work/bin"
mkdir -m 1777 "$work/tmp"
mkdir -m 777 "$work/apt"
cp "$here/../setup" "$work/setup"

# Installed unless named in apt/missing; prints what its -f format asks of ${Package} and ${Status}.
cat >"$work/bin/dpkg-query" <<'TOOL'
#!/usr/bin/env bash
declare -A missing=()
while read -r name; do missing[$name]=1; done <"$FAKE_APT/missing"
format= status=0
for arg; do
  case $arg in
  -f=*) format=${arg#-f=} ;;
  -*) ;;
  *)
    if [[ -v missing[$arg] ]]; then
      echo "dpkg-query: no packages found matching $arg" >&2
      status=1
      continue
    fi
    line=${format//'${Package}'/$arg}
    printf '%b' "${line//'${Status}'/install ok installed}"
    ;;
  esac
done
exit $status
TOOL
# Logs each call's verb in apt/calls. "update" fails on the lists' lock while apt/lists-held
# counts down, and for good when apt/offline exists; "install" installs what it names.
cat >"$work/bin/apt-get" <<'TOOL'
#!/usr/bin/env bash
verb=
for arg; do [[ $arg == update || $arg == install ]] && verb=$arg; done
echo "$verb" >>"$FAKE_APT/calls"
if [[ $verb == update ]]; then
  held=$(cat "$FAKE_APT/lists-held")
  if ((held > 0)); then
    echo $((held - 1)) >"$FAKE_APT/lists-held"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
  fi
  if [[ -e $FAKE_APT/offline ]]; then
    echo "E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'" >&2
    exit 100
  fi
fi
if [[ $verb == install ]]; then
  for arg; do sed -i "/^${arg//\//\\/}\$/d" "$FAKE_APT/missing"; done
fi
TOOL
printf '#!/bin/sh\n[ "$1" = -n ] && shift\nexec "$@"\n' >"$work/bin/sudo"
chmod 755 "$work/bin/"*
# The same tools without sudo, and with a sudo that lets this user do nothing (it asks for a
# password, and there is no terminal to type it), beside the system's commands the set-up uses.
mkdir -m 755 "$work/bin-without-sudo" "$work/bin-sudo-without-rights"
ln -s "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/bin-without-sudo/"
for tool in bash env id flock mktemp grep tail rm sleep; do ln -s "$(command -v "$tool")" "$work/bin-without-sudo/"; done
cp -P "$work/bin-without-sudo/"* "$work/bin-sudo-without-rights/"
cat >"$work/bin-sudo-without-rights/sudo" <<'TOOL'
#!/bin/sh
[ "$1" = -n ] && echo "sudo: a password is required" >&2 && exit 1
echo "sudo: a terminal is required to read the password; either use the -S option to read from standard input or configure an askpass helper" >&2
exit 1
TOOL
chmod 755 "$work/bin-sudo-without-rights/sudo"

lock=$work/tmp/miravel-setup.lock
: >"$lock"
user=()
if [[ $(id -u) -eq 0 ]]; then
  user=(runuser -u nobody --)
  chmod 644 "$lock"
else
  chmod 444 "$lock"
fi

failures=0
fail() {
  echo "FAIL: $case_name: $*" >&2
  failures=$((failures + 1))
}

# Starts the set-up with apt/missing holding $1 (space-separated) and the lists' lock held for the
# first $2 updates, its commands on $setup_path. It gets no copy of descriptor 8, through which
# the test holds the set-up's lock.
setup_path=$work/bin:/usr/sbin:/usr/bin:/sbin:/bin
start_setup() {
  tr ' ' '\n' <<<"$1" | sed '/^$/d' >"$work/apt/missing"
  echo "$2" >"$work/apt/lists-held"
  : >"$work/apt/calls"
  chmod 666 "$work/apt/"*
  timeout 60 "${user[@]}" env PATH="$setup_path" FAKE_APT="$work/apt" \
    TMPDIR="$work/tmp" bash "$work/setup" >"$work/output" 2>&1 8<&- &
  setup_pid=$!
}

# Waits for the set-up's end: its status in $status, its output in $output, apt-get's verbs in $calls.
finish_setup() {
  status=0
  wait "$setup_pid" || status=$?
  output=$(<"$work/output")
  calls=$(tr '\n' ' ' <"$work/apt/calls")
}

run_setup() {
  start_setup "$@"
  finish_setup
}

expect() {  # status (or "failure"), apt-get verbs, packages left missing
  if [[ $1 == failure ]]; then
    [[ $status -ne 0 ]] || fail "status 0, expected a failure; output: $output"
  else
    [[ $status -eq $1 ]] || fail "status $status, expected $1; output: $output"
  fi
  [[ "$calls" == "$2" ]] || fail "apt-get calls '$calls', expected '$2'"
  local left
  left=$(tr '\n' ' ' <"$work/apt/missing")
  [[ "$left" == "$3" ]] || fail "missing afterwards '$left', expected '$3'"
}

case_name="nothing to install: returns, whoever left the lock file"
run_setup "" 0
expect 0 "" ""

case_name="nothing to install while another set-up holds the lock: returns without waiting"
exec 8<"$lock"
flock 8
run_setup "" 0
exec 8<&-
expect 0 "" ""

case_name="a package to install: installs it under the lock another user left"
run_setup "cmake" 0
expect 0 "update install " ""

case_name="a package to install while another set-up installs it: waits for that one, then finds it there"
exec 8<"$lock"
flock 8
start_setup "cmake" 0
# The kernel lists a set-up waiting for the lock among its locks ("->" marks a waiter).
inode=$(stat -c %i "$lock")
for ((waited = 0; waited < 300; ++waited)); do
  grep -q -- "-> FLOCK .*:$inode " /proc/locks && break
  sleep 0.1
done
((waited < 300)) || fail "the set-up never waited for the lock"
: >"$work/apt/missing"
exec 8<&-
finish_setup
expect 0 "" ""

case_name="the package lists' lock held for two updates: waits, then goes on"
run_setup "cmake ccache" 2
expect 0 "update update update install " ""
[[ "$output" == *"waiting for another package tool"* ]] || fail "no word of the wait: $output"

case_name="an update that fails for another reason: fails at once, with apt's message"
touch "$work/apt/offline"
run_setup "cmake" 0
rm "$work/apt/offline"
expect failure "update " "cmake "
[[ "$output" == *"Failed to fetch"* ]] || fail "apt's message not shown: $output"

# A user who cannot install is told what is missing and the command root runs, and nothing is
# tried: no sudo at all, or a sudo that lets this user do nothing.
for tools in without-sudo sudo-without-rights; do
  case_name="packages to install by a user $tools: names them and the command root runs"
  setup_path=$work/bin-$tools
  run_setup "cmake ccache" 0
  setup_path=$work/bin:/usr/sbin:/usr/bin:/sbin:/bin
  expect 1 "" "cmake ccache "
  [[ "$output" == *"missing packages: cmake ccache"* ]] || fail "the packages not named: $output"
  [[ "$output" == *"run as root:"*"apt-get install --no-install-recommends cmake ccache"* ]] ||
    fail "the command not given: $output"
  [[ "$output" != *"installing"* ]] || fail "told it installs: $output"
  [[ "$output" != *"not found"* ]] || fail "a command not found: $output"
done

exit $((failures > 0))
