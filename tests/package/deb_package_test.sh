#!/usr/bin/env bash
# Packages this build with `cpack -G DEB` and checks the .deb as dpkg sees
# it: its control fields, its files, and the program it installs, unpacked
# into a fresh folder and, as root, installed with dpkg into an empty root
# of its own and removed again. Nothing outside a scratch folder is touched.
#   deb_package_test.sh BUILD_DIR VERSION MAN_PAGE
set -uo pipefail
build_dir=$1 version=$2 man_page=$3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in cpack dpkg dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (Debian: dpkg-dev, file); the .deb is not built." >&2
    exit 77
  fi
done
export LC_ALL=C.UTF-8

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The package goes to the scratch folder, with cpack's staging files.
if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
architecture=$(dpkg --print-architecture)
deb="$scratch/out/quorvex_${version}-1_${architecture}.deb"
if [ ! -f "$deb" ]; then
  ls -l "$scratch/out" >&2
  echo "FAIL: cpack made no $(basename "$deb")" >&2
  exit 1
fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvex ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version-1" ] || fail "Version is '$(field Version)', not $version-1"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture is '$(field Architecture)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[ "$(field Section)" = video ] || fail "Section is '$(field Section)'"
[ "$(field Recommends)" = mkvtoolnix ] || fail "Recommends is '$(field Recommends)'"
description=$(field Description)
[[ $description == "remux video and audio into Matroska without re-encoding"$'\n'" quorvex moves"* ]] ||
  fail "Description is '$description'"
depends=$(field Depends)
# What the binary links, as dpkg-shlibdeps read it, with its version floor.
for library in libavformat libavcodec libavutil libxml2 libc6 libstdc++6; do
  pattern=${library//+/\\+}
  [[ $depends =~ (^|,\ )${pattern}[0-9a-z.-]*\ \(\>=\ [^\)]+\) ]] || fail "Depends lacks $library: '$depends'"
done
# Every dependency is met on the machine that built the package, as the
# package's own Depends demands it.
IFS=',' read -r -a items <<<"$depends"
for item in "${items[@]}"; do
  item=${item# }
  alternative=${item%%|*}
  alternative=${alternative% }
  name=${alternative%% *}
  installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null | head -n 1)
  if [ -z "$installed" ]; then
    fail "dependency $name is not installed here"
  elif [[ $alternative =~ \((\>=|\<=|=|\>\>|\<\<)\ ([^\)]+)\) ]]; then
    relation=${BASH_REMATCH[1]} floor=${BASH_REMATCH[2]}
    case $relation in
      '>=') relation=ge ;; '<=') relation=le ;; '=') relation=eq ;; '>>') relation=gt ;; '<<') relation=lt ;;
    esac
    dpkg --compare-versions "$installed" "$relation" "$floor" || fail "$name $installed does not meet '$alternative'"
  fi
done

# Contents: the program and its page, owned by root, nothing else.
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$listing")
expected="-rwxr-xr-x root/root ./usr/bin/quorvex
-rw-r--r-- root/root ./usr/share/man/man1/quorvex.1.gz"
[ "$files" = "$expected" ] || fail "the package's files are"$'\n'"$files"$'\n'"not"$'\n'"$expected"
folders=$(awk '$1 ~ /^d/ { print $6 }' <<<"$listing" | sort | tr '\n' ' ')
[ "$folders" = "./usr/ ./usr/bin/ ./usr/share/ ./usr/share/man/ ./usr/share/man/man1/ " ] ||
  fail "the package's folders are $folders"

# The program and page as a user gets them.
check_installed() {
  local root=$1 how=$2
  local program="$root/usr/bin/quorvex" page="$root/usr/share/man/man1/quorvex.1.gz"
  [ -x "$program" ] || { fail "$how: no $program"; return; }
  [[ $(file -b "$program") == *ELF*", stripped"* ]] || fail "$how: the program is not stripped: $(file -b "$program")"
  ! readelf -d "$program" | grep -qE 'RPATH|RUNPATH' || fail "$how: the program carries a library search path"
  gzip -dc "$page" 2>/dev/null | cmp -s - "$man_page" || fail "$how: the page is not the one in the source tree"
  # The usage screen: no arguments, exit code 1, the version on its first line.
  local output status
  output=$(cd "$scratch" && timeout 30 "$program" </dev/null 2>"$scratch/stderr")
  status=$?
  [ "$status" -eq 1 ] || fail "$how: the usage screen ended with $status, not 1"
  [ "$(head -n 1 <<<"$output")" = "quorvex v$version, by the quorvex developers" ] ||
    fail "$how: the usage screen starts '$(head -n 1 <<<"$output")'"
  [ "$(wc -l <<<"$output")" -eq 28 ] || fail "$how: the usage screen has $(wc -l <<<"$output") lines, not 28"
  [ ! -s "$scratch/stderr" ] || fail "$how: the usage screen wrote to standard error: $(cat "$scratch/stderr")"
}

dpkg -x "$deb" "$scratch/unpacked" || fail "dpkg -x failed"
check_installed "$scratch/unpacked" "dpkg -x"

# dpkg proper, into an empty root with a database of its own: the package
# installs, is known as installed, and is removed without a trace. Its
# dependencies live in the real root, hence --force-depends.
if [ "$(id -u)" -eq 0 ]; then
  root="$scratch/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  dpkg_root() { dpkg --root="$root" --log=/dev/null --force-unsafe-io "$@"; }
  if dpkg_root --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1; then
    [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' quorvex)" = "install ok installed" ] ||
      fail "dpkg --root: quorvex is not installed"
    check_installed "$root" "dpkg --root"
    if dpkg_root --force-depends -r quorvex >"$scratch/dpkg.log" 2>&1; then
      left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
      [ -z "$left" ] || fail "dpkg -r left $left"
    else
      fail "dpkg --root -r failed: $(cat "$scratch/dpkg.log")"
    fi
  else
    fail "dpkg --root -i failed: $(cat "$scratch/dpkg.log")"
  fi
else
  echo "Not root: the package is unpacked with dpkg -x, not installed with dpkg --root." >&2
fi

if [ "$failures" -gt 0 ]; then
  dpkg-deb -I "$deb" >&2
  exit 1
fi
echo "$(basename "$deb"): Depends: $depends"
