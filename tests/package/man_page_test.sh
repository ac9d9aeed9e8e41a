#!/usr/bin/env bash
# The manual page renders without a single warning, names every option of the
# usage screen with the screen's own words, carries the program's version, and
# is installed as the page in the source tree.
#   man_page_test.sh PAGE USAGE_SOURCE VERSION [COMPRESSED_PAGE]
set -uo pipefail
page=$1 usage_source=$2 version=$3 compressed=${4:-}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! command -v groff >/dev/null; then
  echo "groff is not installed (Debian: groff-base); the manual page is not checked." >&2
  exit 77
fi
export LC_ALL=C.UTF-8

# groff answers 0 even when it warns: its standard error is the verdict.
warnings=$(groff -ww -z -man -Tutf8 "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "groff -ww warns:"$'\n'"$warnings"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings warns:"$'\n'"$warnings"
fi
# The NAME line as whatis and apropos read it.
if command -v lexgrog >/dev/null; then
  whatis=$(lexgrog "$page" 2>&1)
  [[ $whatis == *'"quorvex - remux video and audio into Matroska'* ]] || fail "lexgrog reads: $whatis"
fi

# Each option line of the usage screen ("-demux      demuxes ..."): the page
# tags the option and starts its text with the screen's description.
options=0
while IFS= read -r line; do
  option=${line%% *}
  description=$(sed -E 's/^-[^ ]+ +//' <<<"$line")
  options=$((options + 1))
  if ! awk -v tag=".B \\\\$option" -v text="$description" '
      previous == tag && index($0, text) == 1 { found = 1 }
      { previous = $0 }
      END { exit !found }' "$page"; then
    fail "the page does not describe $option as \"$description\""
  fi
done < <(sed -nE 's/^ *"(-[a-z0-9]+ +[^"]*)",$/\1/p' "$usage_source")
[ "$options" -eq 7 ] || fail "expected the usage screen's 7 option lines, found $options"

grep -qF "\"quorvex v$version, " "$usage_source" || fail "the usage screen does not name version $version"
head -n 5 "$page" | grep -qE "^\.TH QUORVEX 1 [0-9-]+ \"quorvex $version\" " ||
  fail "the page's .TH line does not name quorvex $version"

if [ -n "$compressed" ]; then
  if ! gzip -t "$compressed" 2>/dev/null; then
    fail "$compressed is not a whole gzip file"
  elif ! gzip -dc "$compressed" | cmp -s - "$page"; then
    fail "$compressed is not the page in the source tree"
  fi
fi

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "The manual page renders cleanly and describes all $options options."
