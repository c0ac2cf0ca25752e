#!/usr/bin/env bash
# The headless tour as a test: a fresh home folder, the stand-in content server of the build
# tree, every tour step. The snapshots stay in the printed folder when a step fails.
#   run-tour.sh BUILD_DIR [--nearly-full-disk] [miravel options: --screen WxH --scale S ...]
# With --nearly-full-disk the home is on a small file system of the tour's own (a tmpfs in a
# mount namespace of its own), filled up but for a few pages before the program starts: every
# step still passes, the notices of what the disk could not keep taken as a user takes them.
# Where no mount namespace can be made (no root, no user namespaces) it is skipped: exit 77.
set -euo pipefail
build=${1:?usage: run-tour.sh BUILD_DIR [--nearly-full-disk] [miravel options]}
shift
here=$(cd "$(dirname "$0")" && pwd)
full_disk=0
if [[ "${1:-}" == "--nearly-full-disk" ]]; then
  full_disk=1
  shift
fi
readonly kSkipped=77 kDiskSize=16m kLeftFree=$((64 * 1024))

# Once, into a mount namespace whose mounts reach no one else: as root, else as the root of a
# user namespace of its own.
if [[ $full_disk -eq 1 && -z "${RUN_TOUR_OWN_MOUNTS:-}" ]]; then
  for namespace in "--mount" "--user --map-root-user --mount"; do
    # shellcheck disable=SC2086  # the options are words
    if unshare $namespace --propagation private true 2>/dev/null; then
      RUN_TOUR_OWN_MOUNTS=1 exec unshare $namespace --propagation private "$0" "$build" --nearly-full-disk "$@"
    fi
  done
  echo "run-tour: no mount namespace of the tour's own here: the tour on a nearly full disk is skipped"
  exit $kSkipped
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/miravel-tour-test.XXXXXX")
home="$work/home"
if [[ $full_disk -eq 1 ]]; then
  mkdir "$work/disk"
  if ! mount -t tmpfs -o "size=$kDiskSize,mode=0777" tmpfs "$work/disk"; then
    rm -rf "$work"
    echo "run-tour: no tmpfs can be mounted here: the tour on a nearly full disk is skipped"
    exit $kSkipped
  fi
  home="$work/disk/home"
  mkdir "$home"
  # Everything but a few pages goes to a file of the test's own.
  dd if=/dev/zero of="$work/disk/.filler" bs=64k status=none 2>/dev/null || true
  truncate -s "-$kLeftFree" "$work/disk/.filler"
  echo "run-tour: the home is on a disk with $(df --output=avail -B1 "$work/disk" | tail -n 1) bytes free"
fi

status=0
"$here/../../../scripts/run-miravel" "$build" --home "$home" --tour "$work/tour" "$@" || status=$?
[[ $full_disk -eq 1 ]] && umount "$work/disk"
if [[ $status -eq 0 ]]; then
  rm -rf "$work"
else
  echo "run-tour: snapshots kept in $work/tour" >&2
fi
exit $status
