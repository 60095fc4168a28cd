#!/bin/sh
# run_gaussfit.sh --fit end to end with this build's evolvo-fit: status 0,
# the estimates with the standard errors of least_squares.py (within 2 %),
# and the reference printed beside them.
#
#   gaussfit_fit_test.sh <repository> <evolvo-fit>
set -u

root=$1
fit=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/gaussfit_fit_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
out=$(EVOLVO_FIT_PROGRAM=$fit sh "$root/examples/run_gaussfit.sh" --fit "$scratch/run" 2>&1)
status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "FAILED: status $status" >&2; exit 1; }
echo "$out" | awk '
    $1 == "Amplitude" && $3 != "+/-" && a == "" { a = $2; ea = $3 }
    $1 == "Breite" && $3 != "+/-" && s == "" { s = $2; es = $3 }
    END { ok = a > 4.22225 && a < 4.22227 && s > 1.10849 && s < 1.10852 &&
               ea > 0.048562 * 0.98 && ea < 0.048562 * 1.02 && es > 0.014722 * 0.98 && es < 0.014722 * 1.02
          if (!ok) { print "FAILED: Amplitude " a " +/- " ea ", Breite " s " +/- " es; exit 1 } }' ||
    exit 1
echo "$out" | grep -q '^    Amplitude  4.222261  +/- 0.048562' ||
    { echo "FAILED: the reference is not shown" >&2; exit 1; }
echo "passed"
