#!/bin/sh
# run_twodecay.sh end to end with this build's evolvo-fit and evolvo-plot:
# status 0; --multistart finds both minima, the one curve with its decays
# swapped, and says that the parameters are not determined uniquely; the
# profile intervals lie within 2 % (of the distance from the estimate) of
# those that examples/twodecay/reference.py finds with scipy by re-fitting
# with each parameter held. The reference's figures are pinned here, so
# that the test needs no scipy; where the script could run reference.py,
# its output is held against them too.
#
#   twodecay_fit_test.sh <repository> <evolvo-fit> <evolvo-plot>
set -u

root=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/twodecay_fit_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
out=$(EVOLVO_FIT_PROGRAM=$2 EVOLVO_PLOT_PROGRAM=$3 sh "$root/examples/run_twodecay.sh" \
    "$scratch/run" 2>&1)
status=$?
echo "$out"
fail() {
    echo "FAILED: $1" >&2
    exit 1
}
[ "$status" -eq 0 ] || fail "status $status"
fit=$(echo "$out" | sed '/^Reference computed with scipy/,$d')
echo "$fit" | grep -q '^the parameters are not determined uniquely: minima 1 and 2 fit equally well' ||
    fail "the two minima are not said to fit equally well"

# reference.py: the slow decay (A, k) and the fast one, each with its
# profile interval at 95 %.
echo "$fit" | awk '
    BEGIN {
        ref["As"] = 1.977929; lo["As"] = 1.689556; hi["As"] = 2.193169
        ref["ks"] = 0.247554; lo["ks"] = 0.222054; hi["ks"] = 0.266739
        ref["Af"] = 1.541165; lo["Af"] = 1.309041; hi["Af"] = 1.803221
        ref["kf"] = 1.190030; lo["kf"] = 0.929102; hi["kf"] = 1.524559
        bad = 0
    }
    function near(x, r, share) { d = x - r; if (d < 0) d = -d; return d <= share }
    # "minimum M: ..." and its four estimates "  NAME:  VALUE  +/-  SE".
    /^minimum [12]: / { m = $2 + 0; next }
    m && $3 == "+/-" { est[m, $1] = $2 + 0; if ($1 == "k2:") m = 0; next }
    # The summary: which of the two is the slow decay.
    $1 == "k1" && NF == 3 { k1 = $2 + 0 }
    $1 == "k2" && NF == 3 { k2 = $2 + 0 }
    /^Profile intervals/ { profiles = 1; next }
    profiles && $3 == "to" { low[$1] = $2 + 0; up[$1] = $4 + 0 }
    function judge_minimum(m,    s, f) {
        s = est[m, "k1:"] < est[m, "k2:"] ? "1" : "2"; f = s == "1" ? "2" : "1"
        if (!(near(est[m, "A" s ":"], ref["As"], 1e-3 * ref["As"]) &&
              near(est[m, "k" s ":"], ref["ks"], 1e-3 * ref["ks"]) &&
              near(est[m, "A" f ":"], ref["Af"], 1e-3 * ref["Af"]) &&
              near(est[m, "k" f ":"], ref["kf"], 1e-3 * ref["kf"]))) {
            print "FAILED: minimum " m " is not the reference (slow decay as " s ")"; bad = 1
        }
        return s
    }
    function judge_profile(name, r) {
        if (!(name ":" in low)) { print "FAILED: no profile of " name; bad = 1; return }
        if (!near(low[name ":"], lo[r], 0.02 * (ref[r] - lo[r])) ||
            !near(up[name ":"], hi[r], 0.02 * (hi[r] - ref[r]))) {
            print "FAILED: the profile of " name " is " low[name ":"] " to " up[name ":"] \
                  ", the reference " lo[r] " to " hi[r]; bad = 1
        }
    }
    END {
        if (judge_minimum(1) == judge_minimum(2)) {
            print "FAILED: minima 1 and 2 are not the two decays swapped"; bad = 1
        }
        s = k1 < k2 ? "1" : "2"; f = s == "1" ? "2" : "1"
        judge_profile("A" s, "As"); judge_profile("k" s, "ks")
        judge_profile("A" f, "Af"); judge_profile("k" f, "kf")
        exit bad
    }' || exit 1

if echo "$out" | grep -q '^Reference computed with scipy'; then
    for line in 'A1: 1.689556 to 2.193169' 'k1: 0.222054 to 0.266739' \
        'A2: 1.309041 to 1.803221' 'k2: 0.929102 to 1.524559'; do
        echo "$out" | grep -q "^      $line; " || fail "reference.py no longer gives $line"
    done
else
    echo "reference.py not run here (no scipy): its pinned figures alone are the yardstick"
fi
# evolvo-plot finds the fit by evolvo-fit.cfg alone (the directory holds no
# evolvo-sim.cfg and no strateg.dat) and draws all of it.
if command -v gnuplot >/dev/null 2>&1; then
    for picture in fit residuals profiles fit-progress; do
        [ -s "$scratch/run/$picture.png" ] || fail "evolvo-plot drew no $picture.png"
    done
else
    echo "gnuplot is not installed: the pictures are not checked"
fi
echo "passed"
