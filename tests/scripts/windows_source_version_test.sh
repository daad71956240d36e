#!/usr/bin/env bash
# How scripts/windows-source-version chooses the version of a source package to fetch, against a
# fake apt-cache that lists versions and a fake apt-get that fetches only some of them: no network.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/windows-source-version
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir "$scratch/bin"
# Lists $FAKE_LISTED (versions separated by spaces) for the source package asked for.
cat >"$scratch/bin/apt-cache" <<'FAKE'
#!/usr/bin/env bash
[ "$1 $2" = "showsrc --only-source" ] || exit 100
for version in $FAKE_LISTED; do
  printf 'Package: %s\nBinary: %s-dev\nVersion: %s\n\n' "$3" "$3" "$version"
done
FAKE
# Fetches (an empty .dsc) only the versions in $FAKE_FETCHABLE; records every version asked for.
cat >"$scratch/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
[ "$1 $2" = "source --download-only" ] || exit 100
echo "${3#*=}" >>"$FAKE_ASKED"
for version in $FAKE_FETCHABLE; do
  if [ "${3#*=}" = "$version" ]; then
    : >"${3%%=*}_${version#*:}.dsc"
    exit 0
  fi
done
echo "Err:1 http://mirror.invalid ${3%%=*} ${3#*=} (dsc)"
echo "E: Failed to fetch http://mirror.invalid/${3%%=*}_${3#*=}.dsc  404  Not Found"
exit 100
FAKE
chmod +x "$scratch/bin/apt-cache" "$scratch/bin/apt-get"

passed=0 failed=0
# One case: its name, the installed version, the versions listed, those apt can fetch, the version
# printed (none: it fails), the versions asked for in order, and what standard error says.
check() {
  local name=$1 installed=$2 listed=$3 fetchable=$4 printed=$5 asked=$6 said=$7
  local work=$scratch/work status=0 expected_status=0 got_asked got_said problems=()
  rm -rf "$work" && mkdir "$work"
  (cd "$work" && PATH=$scratch/bin:$PATH FAKE_LISTED=$listed FAKE_FETCHABLE=$fetchable \
     FAKE_ASKED=$work/asked "$script" lib "$installed" "$work/log" >"$work/out" 2>"$work/err") ||
    status=$?
  [ -n "$printed" ] || expected_status=1
  got_asked=$(tr '\n' ' ' <"$work/asked" 2>/dev/null | sed 's/ $//')
  got_said=$(sed "s|$work/log|LOG|" "$work/err")
  [ "$status" = "$expected_status" ] || problems+=("exit $status, not $expected_status")
  [ "$(cat "$work/out")" = "$printed" ] ||
    problems+=("printed '$(cat "$work/out")', not '$printed'")
  [ "$got_asked" = "$asked" ] || problems+=("asked for '$got_asked', not '$asked'")
  [ "$got_said" = "$said" ] || problems+=("said '$got_said', not '$said'")
  if [ -n "$printed" ] && [ ! -f "$work/lib_${printed#*:}.dsc" ]; then
    problems+=("fetched no lib_${printed#*:}.dsc")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name" >&2
    printf '  %s\n' "${problems[@]}" >&2
  fi
}

check 'the installed version, though a newer one can be fetched' \
  7.88.1-10+deb12u15 \
  '7.88.1-10+deb12u5 7.88.1-10+deb12u15 7.88.1-10+deb12u16' \
  '7.88.1-10+deb12u15 7.88.1-10+deb12u16' \
  7.88.1-10+deb12u15 \
  7.88.1-10+deb12u15 \
  ''
check 'an installed security update whose source the mirror lacks' \
  1:1.2.13.dfsg-1+deb12u1 \
  '1:1.2.13.dfsg-1 1:1.2.13.dfsg-1 1:1.2.13.dfsg-1+deb12u1' \
  1:1.2.13.dfsg-1 \
  1:1.2.13.dfsg-1 \
  '1:1.2.13.dfsg-1+deb12u1 1:1.2.13.dfsg-1' \
  "== windows: lib 1:1.2.13.dfsg-1, not the installed 1:1.2.13.dfsg-1+deb12u1, whose source apt\
 cannot fetch (Failed to fetch http://mirror.invalid/lib_1:1.2.13.dfsg-1+deb12u1.dsc  404  Not\
 Found): 1:1.2.13.dfsg-1 is the newest version apt-cache showsrc lists that apt can fetch"
check "the newest that can be fetched by Debian's ordering: epochs first, ~ before the end" \
  2.9.14+dfsg-1.3~deb12u6 \
  '2.9.14+dfsg-1.3~deb12u4 2.9.14+dfsg-1.2 2.9.14+dfsg-1.3~deb12u6 1:2.0-1 2.9.14+dfsg-1.3~deb12u10
   2.9.14+dfsg-1.3' \
  '2.9.14+dfsg-1.3~deb12u4 2.9.14+dfsg-1.3~deb12u10 2.9.14+dfsg-1.2' \
  2.9.14+dfsg-1.3~deb12u10 \
  '2.9.14+dfsg-1.3~deb12u6 1:2.0-1 2.9.14+dfsg-1.3 2.9.14+dfsg-1.3~deb12u10' \
  "== windows: lib 2.9.14+dfsg-1.3~deb12u10, not the installed 2.9.14+dfsg-1.3~deb12u6, whose\
 source apt cannot fetch (Failed to fetch http://mirror.invalid/lib_2.9.14+dfsg-1.3~deb12u6.dsc\
  404  Not Found): 2.9.14+dfsg-1.3~deb12u10 is the newest version apt-cache showsrc lists that\
 apt can fetch; also tried 1:2.0-1 2.9.14+dfsg-1.3"
check 'none can be fetched, the installed version not even listed: one line' \
  72.1-3+deb12u2 \
  '72.1-3 72.1-3+deb12u1 72.1-3' \
  '' \
  '' \
  '72.1-3+deb12u2 72.1-3+deb12u1 72.1-3' \
  "windows: apt cannot fetch any source of lib: tried 72.1-3+deb12u2, 72.1-3+deb12u1, 72.1-3 (the\
 installed version first; what apt answered is in LOG)"
check 'nothing listed, the installed version fetched' \
  1.0-1 '' 1.0-1 1.0-1 1.0-1 ''

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
