#!/bin/sh
# Draws a finished Gaussian fit with gnuplot, run in the folder of the run:
#   fit.png       the measured points with the fitted bell curve
#   progress.png  the best value so far, by generation, from the history
#
#   sh plot.sh [result file [history file]]
#
# The result file defaults to Status.Erg, whose individual no. 0 gives the
# curve; the history defaults to gaussfit.his, of which only the last run is
# drawn. Needs gnuplot (Debian: apt-get install gnuplot-nox).
set -eu

result=${1:-Status.Erg}
history=${2:-gaussfit.his}
points=messdaten.dat

if ! command -v gnuplot >/dev/null 2>&1; then
    echo "plot.sh: gnuplot is missing (Debian: apt-get install gnuplot-nox)" >&2
    exit 1
fi
for file in "$result" "$history" "$points"; do
    if [ ! -r "$file" ]; then
        echo "plot.sh: cannot read $file" >&2
        exit 1
    fi
done

# The first three parameter lines of individual no. 0 are amplitude, centre
# and width, whatever they are named.
# shellcheck disable=SC2046 # one number per word
set -- $(awk '/^Coefficients of the individual no\. 0:/ { on = 1 }
              on && /^$/ { exit }
              on && $3 == "+/-" { print $2 }' "$result")
if [ $# -lt 3 ]; then
    echo "plot.sh: $result lists no three parameters for individual no. 0" >&2
    exit 1
fi
a=$1 m=$2 s=$3

progress=$(mktemp)
trap 'rm -f "$progress"' EXIT
# Lines "Gen = %4d,  Val = %G;  ..." after the last heading of a run. The
# history has a line only where a generation brought a new best, so the last
# value is carried on to the generation the run ended in.
last=$(sed -n '1s/.* after \([0-9]*\) generations.*/\1/p' "$result")
awk -v last="${last:-0}" '
     /^Active problem:/ { n = 0 }
     $1 == "Gen" { gsub(/[,;]/, ""); gen = $3; value = $6; line[n++] = gen " " value " 1" }
     END { for (i = 0; i < n; i++) print line[i]
           if (n > 0 && last + 0 > gen + 0) print last " " value " 0" }' "$history" >"$progress"
if [ ! -s "$progress" ]; then
    echo "plot.sh: $history holds no new best value of the last run" >&2
    exit 1
fi

terminal="pngcairo size 800,560"
gnuplot -e 'set terminal' 2>&1 | grep -q pngcairo || terminal="png size 800,560"

gnuplot <<EOF
set terminal $terminal
set output "fit.png"
set title "Gaussian fit: A = $a, M = $m, s = $s"
set xlabel "x"
set ylabel "y"
set key top right
bell(x) = $a * exp(-(x - $m)**2 / (2 * $s**2))
set samples 400
plot "$points" using 1:2 with points pt 7 ps 0.8 title "measured points", \
     bell(x) with lines lw 2 title "fitted curve"

set output "progress.png"
set title "Best value so far, by generation"
set xlabel "generation"
set ylabel "mean squared deviation"
set logscale y
set key off
set xrange [0:*]
plot "$progress" using 1:2 with steps lw 2, "" using 1:(\$3 > 0 ? \$2 : NaN) with points pt 7 ps 0.8
EOF
echo "Pictures: $(pwd)/fit.png and $(pwd)/progress.png"
