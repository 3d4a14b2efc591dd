#!/usr/bin/env bash
# Makes a fresh demo settings folder from the template in demo/:
#   scripts/make-demo-home.sh DEST
# DEST is replaced by a new copy on every call, so each demo starts from the same state and the
# template in the repository is never written to. To protect other folders, DEST is only
# replaced when it does not exist or is a demo folder made by this script (it holds a marker).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
template="$here/demo"
marker=".orrinel-demo-home"

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DEST" >&2
  exit 2
fi
dest="$1"

if [ -e "$dest" ]; then
  if [ ! -f "$dest/$marker" ]; then
    echo "make-demo-home: $dest exists and is not a demo folder; not touching it" >&2
    exit 1
  fi
  rm -rf -- "$dest"
fi
mkdir -p -- "$dest"
cp -R -- "$template/." "$dest/"
touch -- "$dest/$marker"

# Record the program's own version so the copy starts without the "new version" notice.
version="$(sed -n 's/^project(Orrinel VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
if [ -n "$version" ]; then
  sed -i "s/^Version=.*/Version=$version/" "$dest/settings.ini"
fi
echo "demo settings folder: $dest"
