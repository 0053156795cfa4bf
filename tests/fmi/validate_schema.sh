#!/usr/bin/env bash
# Validates a model description against the standard's schema with xmllint; skips (exit 77) when
# the schemas are not beside the source tree.
#   validate_schema.sh <xmllint> <schema.xsd> <modelDescription.xml>
set -euo pipefail
xmllint=$1 schema=$2 description=$3
if [[ ! -f "$schema" ]]; then
  echo "SKIPPED: the FMI schemas are not at $(dirname "$schema") (expected ../shared/fmi beside the source tree)"
  exit 77
fi
[[ -n "$xmllint" && -x "$xmllint" ]] || { echo "xmllint is missing (Debian libxml2-utils)" >&2; exit 1; }
"$xmllint" --noout --schema "$schema" "$description"
