#!/bin/sh
# run_filterfit.sh --fit end to end with this build's evolvo-fit: it must end
# with status 0 and print the estimates with their standard errors beside the
# closed form's. Skipped (77) where ngspice is missing.
#
#   filterfit_fit_test.sh <repository> <evolvo-fit>
set -u

root=$1
fit=$2
command -v ngspice >/dev/null 2>&1 || { echo "skipped: ngspice is not installed"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/filterfit_fit_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
out=$(EVOLVO_FIT_PROGRAM=$fit sh "$root/examples/run_filterfit.sh" --fit "$scratch/run" 2>&1)
status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "FAILED: status $status" >&2; exit 1; }
for line in '^R_Ohm  *100\.[56][0-9]*  *1\.00' '^L_mH  *9\.97[0-9]*  *0\.024' \
    '^C_nF  *100\.1[0-9]*  *0\.24' '^    R_Ohm  100.727607  +/- 1.003197' \
    'evolvo-fit: stopped: '; do
    echo "$out" | grep -q "$line" || { echo "FAILED: no line like '$line'" >&2; exit 1; }
done
[ -f "$scratch/run/evolvo-fit.erg" ] || { echo "FAILED: no result file" >&2; exit 1; }
echo "passed"
