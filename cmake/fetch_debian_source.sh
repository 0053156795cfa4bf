#!/usr/bin/env bash
# Fetches and unpacks one Debian source package with the ordinary apt-get source, through a private
# apt configuration in a folder of its own: source entries for the machine's own package sources
# (the same archives, suites, components and keys), so that the system's configuration and
# package lists stay as they are. apt checks the archive's signature and every file's checksum.
#   fetch_debian_source.sh PACKAGE VERSION WORK_DIR TARGET_DIR
# TARGET_DIR receives the unpacked source tree, with Debian's patches applied.
set -euo pipefail
package=$1 version=$2 work=$3 target=$4

mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts"
list=$work/sources.list
: >"$list"
# One-line entries: deb ... becomes deb-src ...
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f $file ]] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$file" >>"$list"
done
# deb822 entries: each stanza whose types hold deb, as a stanza of type deb-src.
for file in /etc/apt/sources.list.d/*.sources; do
  [[ -f $file ]] || continue
  awk '
    function flush() { if (stanza != "" && isdeb) printf "%s\n", stanza; stanza = ""; isdeb = 0 }
    /^[[:space:]]*$/ { flush(); next }
    /^[[:space:]]*#/ { next }
    /^Types:/ { isdeb = ($0 ~ /[[:space:]]deb([[:space:]]|$)/); stanza = stanza "Types: deb-src\n"; next }
    { stanza = stanza $0 "\n" }
    END { flush() }' "$file" >"$work/parts/$(basename "$file")"
done

apt=(apt-get -q -o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=$work/parts"
     -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o Debug::NoLocking=1
     -o APT::Sandbox::User="$(id -un)")
# A third-party archive without sources must not stop the fetch from Debian's.
"${apt[@]}" update || echo "fetch_debian_source: some source lists could not be fetched" >&2
rm -rf "$work/unpack"
mkdir -p "$work/unpack"
(cd "$work/unpack" && "${apt[@]}" source "$package=$version")
rm -rf "$target"
mv "$work/unpack/$package-${version%-*}" "$target"
