#!/bin/sh
# fit.png of the filter fit, with the real programs, ngspice and gnuplot:
# evolvo with evolvo-sim and "keep_best yes" keeps the table of the
# evaluation with the lowest value of its log, evolvo-plot draws it beside
# the measured points, and evolvo-fit keeps its own best table the same way
# in its own files: run in the search's directory, it leaves the search's log
# and kept table byte for byte as they were.
# Where ngspice or gnuplot is missing the test is skipped (exit 77).
#
#   fit_png_test.sh <repository> <evolvo> <evolvo-sim> <evolvo-plot> <evolvo-fit>
set -u

root=$1
evolvo=$2
evolvo_sim=$3
evolvo_plot=$4
evolvo_fit=$5
top=$(mktemp -d "${TMPDIR:-/tmp}/fit_png_test.XXXXXX")
failed=0

# shellcheck disable=SC2317  # called by the trap
clean_up() { rm -rf "$top"; }
trap clean_up EXIT

fail() {
    echo "FAILED: $*" >&2
    failed=1
}

for program in ngspice gnuplot; do
    command -v "$program" >/dev/null 2>&1 || {
        echo "SKIPPED: $program is not installed"
        exit 77
    }
done

# A copy of the example with the kept table and every evaluation directory,
# so that the kept table can be compared with the one it came from.
set_up() {
    cp -r "$root/examples/filterfit" "$1"
    ln -s "$evolvo_sim" "$1/evolvo-sim"
    printf 'keep_best yes\nkeep_directories yes\n' >>"$1/evolvo-sim.cfg"
}

# The Kennzahl of the first evaluation with the lowest value in a log
# (Kennzahl, three parameters, value, ...); failed ones (nan) never count.
lowest_in_log() {
    awk -F, 'NR > 1 && $5 ~ /^-?[0-9]/ && (best == "" || $5 + 0 < best + 0) { best = $5; k = $1 }
             END { print k }' "$1"
}

# The program's files in a run directory: its log, its kept table's
# directory and the prefix of its evaluation directories in the work_dir.
files_of() {
    case $1 in
        evolvo-fit) echo "evolvo-fit.csv fit-best fit-" ;;
        *) echo "evolvo-sim.csv best " ;;
    esac
}

# The kept table is the lowest evaluation's table, byte for byte.
check_kept() {
    # shellcheck disable=SC2046  # three words by design
    set -- "$1" "$2" $(files_of "$2")
    best=$1/evolvo-sim.work/$4
    [ -s "$best/response.txt" ] || { fail "$2 kept no table in $best"; return; }
    kennzahl=$(awk '{ print $1 }' "$best/evolvo-sim.best")
    want=$(lowest_in_log "$1/$3")
    [ -n "$want" ] || { fail "$2: no finite value in $3"; return; }
    [ "$kennzahl" = "$want" ] ||
        fail "$2 kept evaluation $kennzahl, the lowest value of the log is evaluation $want's"
    cmp -s "$best/response.txt" "$1/evolvo-sim.work/${5-}$want/response.txt" ||
        fail "$2: the kept table is not evaluation $want's"
    for part in "$best"/*.part; do
        [ -e "$part" ] && fail "$2 left a temporary file $part"
    done
}

# The rows of a data block of the script, and the numeric rows of a table's
# first two columns: the same numbers.
block() {
    awk -v name="\$$2 << EOD" '$0 == name { on = 1; next } on && $0 == "EOD" { exit } on' "$1"
}
numeric_rows() {
    awk '$1 ~ /^[-+]?[0-9.]/ && $2 ~ /^[-+]?[0-9.]/ { print $1, $2 }' "$1"
}
same_numbers() {
    awk 'function off(a, b) { d = a - b; if (d < 0) d = -d; s = a < 0 ? -a : a
                              return d > 1e-12 * (s > 1 ? s : 1) }
         NR == FNR { x[NR] = $1; y[NR] = $2; n = NR; next }
         { m++; if (m > n || off($1, x[m]) || off($2, y[m])) bad = 1 }
         END { exit bad || m != n || n == 0 }' "$1" "$2"
}

# A short search, of a few hundred evaluations instead of the example's
# thousand: what is checked is which table is kept, drawn and polished from,
# not how close the search comes (the example's own test pins that).
run=$top/evolvo
set_up "$run"
sed 's/^auto_stop .*/auto_stop 3/' "$run/strateg.dat" >"$run/strateg.new" &&
    mv "$run/strateg.new" "$run/strateg.dat"
(cd "$run" && timeout -k 5 150 "$evolvo" --no-pause --seed 19 --tol-rel 0.2 >evolvo.log 2>&1) ||
    fail "evolvo ended with status $?: $(tail -3 "$run/evolvo.log")"
check_kept "$run" "evolvo-sim"

# gnuplot behind a wrapper that keeps the script it is given.
mkdir "$top/bin"
printf '#!/bin/sh\ntee "%s" | "%s" "$@"\n' "$top/script.gp" "$(command -v gnuplot)" >"$top/bin/gnuplot"
chmod +x "$top/bin/gnuplot"

# evolvo-plot draws fit.png of the run in $1 from the kept table of the
# program $2 and the measured points, as the script's data blocks show.
check_plot() {
    best=$1/evolvo-sim.work/$(files_of "$2" | awk '{ print $2 }')
    by=""
    [ "$2" = evolvo-fit ] && by=" of evolvo-fit"
    rm -f "$top/script.gp"
    PATH=$top/bin:$PATH "$evolvo_plot" "$1" >"$top/plot.out" 2>"$top/plot.err" ||
        fail "$2: evolvo-plot ended with status $?: $(cat "$top/plot.err")"
    grep -qx "$1/fit.png" "$top/plot.out" ||
        fail "$2: evolvo-plot did not name fit.png: $(cat "$top/plot.out")"
    [ "$(head -c 4 "$1/fit.png" 2>/dev/null | tail -c 3)" = PNG ] || fail "$2: fit.png is no PNG picture"
    block "$top/script.gp" fit_measured >"$top/measured"
    numeric_rows "$1/messdaten.dat" >"$top/measured.want"
    same_numbers "$top/measured.want" "$top/measured" ||
        fail "$2: the script's measured points are not those of messdaten.dat"
    block "$top/script.gp" fit_simulated >"$top/simulated"
    numeric_rows "$best/response.txt" >"$top/simulated.want"
    same_numbers "$top/simulated.want" "$top/simulated" ||
        fail "$2: the script's simulated series is not the kept table"
    grep -qx "unset logscale x" "$top/script.gp" || fail "$2: fit.png's x axis is not linear"
    grep -qF "title 'simulated, best evaluation $(awk '{ print $1 }' "$best/evolvo-sim.best")$by " \
        "$top/script.gp" || fail "$2: fit.png's key does not name the kept evaluation"
}
check_plot "$run" "evolvo-sim"

# The polish in the search's directory, with the search's configuration:
# evolvo-fit's own log, with its own heading, and its own kept table; the
# search's files as they were.
search_files() {
    cat "$run/evolvo-sim.csv" "$run/evolvo-sim.work/best/response.txt" \
        "$run/evolvo-sim.work/best/evolvo-sim.best" | cksum
}
before=$(search_files)
(cd "$run" && timeout -k 5 100 "$evolvo_fit" -j 2 >fit.log 2>&1) ||
    fail "evolvo-fit after evolvo ended with status $?: $(tail -3 "$run/fit.log")"
[ "$(search_files)" = "$before" ] || fail "evolvo-fit changed the search's log or kept table"
[ "$(head -n 1 "$run/evolvo-fit.csv")" = "$(head -n 1 "$run/evolvo-sim.csv")" ] ||
    fail "evolvo-fit.csv does not begin with the log's heading: $(head -n 1 "$run/evolvo-fit.csv")"
[ "$(grep -c '^Kennzahl,' "$run/evolvo-fit.csv")" -eq 1 ] ||
    fail "evolvo-fit.csv has more than one heading"
check_kept "$run" "evolvo-fit"
check_plot "$run" "evolvo-fit"

fit=$top/fit
set_up "$fit"
(cd "$fit" && timeout -k 5 100 "$evolvo_fit" -j 3 >fit.log 2>&1) ||
    fail "evolvo-fit ended with status $?: $(tail -3 "$fit/fit.log")"
check_kept "$fit" "evolvo-fit"
# evolvo-fit leaves no history: fit.png alone, said on standard error.
check_plot "$fit" "evolvo-fit"
grep -qx "evolvo-plot: no history file in $fit: fit.png drawn alone" "$top/plot.err" ||
    fail "evolvo-plot did not say that it drew fit.png alone: $(cat "$top/plot.err")"
[ -e "$fit/best.png" ] && fail "evolvo-plot drew best.png without a history"
# A frequency sweep on a logarithmic axis where asked.
PATH=$top/bin:$PATH "$evolvo_plot" --log-x "$fit" >/dev/null 2>"$top/plot.err" ||
    fail "evolvo-plot --log-x ended with status $?: $(cat "$top/plot.err")"
grep -qx "set logscale x" "$top/script.gp" || fail "--log-x: fit.png's x axis is not logarithmic"

# Measured errors in a third column under a heading: error bars, and the
# axes named by the heading's words.
awk 'BEGIN { print "# frequency gain sd" } { print $1, $2, 0.5 }' "$fit/messdaten.dat" \
    >"$fit/messdaten_sd.dat"
sed 's/^series .*/series response.txt 1 2 measured messdaten_sd.dat 1 2 sigma 3/' \
    "$fit/evolvo-sim.cfg" >"$fit/cfg.new" && mv "$fit/cfg.new" "$fit/evolvo-sim.cfg"
rm -f "$fit/fit.png"
PATH=$top/bin:$PATH "$evolvo_plot" "$fit" >/dev/null 2>"$top/plot.err" ||
    fail "evolvo-plot with errors ended with status $?: $(cat "$top/plot.err")"
[ "$(head -c 4 "$fit/fit.png" 2>/dev/null | tail -c 3)" = PNG ] || fail "errors: fit.png is no PNG picture"
grep -qF "\$fit_measured using 1:2:3 with yerrorbars " "$top/script.gp" ||
    fail "errors: fit.png draws no error bars"
[ "$(block "$top/script.gp" fit_measured | awk '$3 != 0.5' | wc -l)" -eq 0 ] ||
    fail "errors: the script's errors are not those of messdaten_sd.dat"
for axis in "xlabel 'frequency'" "ylabel 'gain'"; do
    grep -qx "set $axis" "$top/script.gp" || fail "errors: fit.png's axes are not named by the heading"
done
# A point without a positive error: no bars, and the note says which.
awk 'NR == 3 { $3 = 0 } { print }' "$fit/messdaten_sd.dat" >"$fit/sd.new" &&
    mv "$fit/sd.new" "$fit/messdaten_sd.dat"
PATH=$top/bin:$PATH "$evolvo_plot" "$fit" >/dev/null 2>"$top/plot.err" ||
    fail "evolvo-plot with an error missing ended with status $?: $(cat "$top/plot.err")"
grep -qF "\$fit_measured using 1:2 with points " "$top/script.gp" ||
    fail "an error missing: fit.png draws error bars"
grep -qx "evolvo-plot: fit.png: no error bars: measured point 2 of $fit/messdaten_sd.dat has no positive standard error in column 3" \
    "$top/plot.err" || fail "an error missing: no note: $(cat "$top/plot.err")"

[ "$failed" -eq 0 ] && echo "fit.png: all checks passed"
exit "$failed"
