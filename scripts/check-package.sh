#!/usr/bin/env bash
# check-package.sh DEB: the Debian package as a Debian developer checks it.
# Fails when lintian finds an error (its warnings and notes are shown), when
# the package does not install into a scratch root, when a program installed
# there does not answer --version with its name and the package's version,
# when a manual page gives a warning as it is rendered, when an installed
# program carries a test hook, or when removing the package leaves a file of
# it but its conffiles behind, or purging it leaves any.
set -euo pipefail
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 DEB" >&2
  exit 2
fi
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}

echo "lintian:"
lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'running with root privileges' >&2) \
  | sed 's/^/  /'

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
# The libraries it depends on are the host's, not the scratch root's.
dpkg --root="$root" --log=/dev/null --force-depends -i "$deb" > "$root/install.log" 2>&1 \
  || { cat "$root/install.log" >&2; exit 1; }

status=0
programs=("$root"/usr/bin/*)
for program in "${programs[@]}"; do
  name=$(basename "$program")
  got=$("$program" --version < /dev/null 2>&1) || true
  if [ "$got" != "$name $upstream" ]; then
    echo "$name --version: \"$got\", expected \"$name $upstream\""
    status=1
  fi
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null) || true
  if [ -n "$warnings" ]; then
    echo "$(basename "$page"): $warnings"
    status=1
  fi
done
"$here/check-no-hooks.sh" "${programs[@]}" || status=1

# Removing leaves only the conffiles, which purging takes too.
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null | sed 's|^/||' | sort || true)
dpkg --root="$root" --log=/dev/null -r qd-tools > "$root/remove.log" 2>&1 \
  || { cat "$root/remove.log" >&2; exit 1; }
left=$(cd "$root" && find usr etc -type f 2>/dev/null | sort || true)
if [ "$left" != "$conffiles" ]; then
  echo "after removing the package: \"$left\" left, expected its conffiles \"$conffiles\""
  status=1
fi
dpkg --root="$root" --log=/dev/null -P qd-tools > "$root/purge.log" 2>&1 \
  || { cat "$root/purge.log" >&2; exit 1; }
left=$(cd "$root" && find usr etc -type f 2>/dev/null || true)
if [ -n "$left" ]; then
  echo "left behind after purging the package: $left"
  status=1
fi
[ $status -eq 0 ] && echo "installed into a scratch root: ${#programs[@]} programs answer --version, their manual pages render without a warning, no test hook; removing keeps its conffiles (${conffiles:-none}), purging leaves nothing"
exit $status
