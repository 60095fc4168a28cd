#!/bin/sh
# Draws a finished Gaussian fit with gnuplot, run in the folder of the run:
#   anpassung.png  the measured points with the fitted bell curve
#   verlauf.png    the best value so far, by generation, from the history
#
#   sh zeichne.sh [result file [history file]]
#
# The result file defaults to Status.Erg, whose individual no. 0 gives the
# curve; the history defaults to gaussfit.his, of which only the last run is
# drawn. Needs gnuplot (Debian: apt-get install gnuplot-nox).
set -eu

ergebnis=${1:-Status.Erg}
historie=${2:-gaussfit.his}
messdaten=messdaten.dat

if ! command -v gnuplot >/dev/null 2>&1; then
    echo "zeichne.sh: gnuplot is missing (Debian: apt-get install gnuplot-nox)" >&2
    exit 1
fi
for datei in "$ergebnis" "$historie" "$messdaten"; do
    if [ ! -r "$datei" ]; then
        echo "zeichne.sh: cannot read $datei" >&2
        exit 1
    fi
done

# The first three parameter lines of individual no. 0 are amplitude, centre
# and width, whatever they are named.
# shellcheck disable=SC2046 # one number per word
set -- $(awk '/^Coefficients of the individual no\. 0:/ { drin = 1 }
              drin && /^$/ { exit }
              drin && $3 == "+/-" { print $2 }' "$ergebnis")
if [ $# -lt 3 ]; then
    echo "zeichne.sh: $ergebnis lists no three parameters for individual no. 0" >&2
    exit 1
fi
a=$1 m=$2 s=$3

verlauf=$(mktemp)
trap 'rm -f "$verlauf"' EXIT
# Lines "Gen = %4d,  Val = %G;  ..." after the last heading of a run. The
# history has a line only where a generation brought a new best, so the last
# value is carried on to the generation the run ended in.
letzte=$(sed -n '1s/.* after \([0-9]*\) generations.*/\1/p' "$ergebnis")
awk -v letzte="${letzte:-0}" '
     /^Active problem:/ { n = 0 }
     $1 == "Gen" { gsub(/[,;]/, ""); gen = $3; wert = $6; zeile[n++] = gen " " wert " 1" }
     END { for (i = 0; i < n; i++) print zeile[i]
           if (n > 0 && letzte + 0 > gen + 0) print letzte " " wert " 0" }' "$historie" >"$verlauf"
if [ ! -s "$verlauf" ]; then
    echo "zeichne.sh: $historie holds no new best value of the last run" >&2
    exit 1
fi

terminal="pngcairo size 800,560"
gnuplot -e 'set terminal' 2>&1 | grep -q pngcairo || terminal="png size 800,560"

gnuplot <<EOF
set terminal $terminal
set output "anpassung.png"
set title "Gaussian fit: A = $a, M = $m, s = $s"
set xlabel "x"
set ylabel "y"
set key top right
glocke(x) = $a * exp(-(x - $m)**2 / (2 * $s**2))
set samples 400
plot "$messdaten" using 1:2 with points pt 7 ps 0.8 title "measured points", \
     glocke(x) with lines lw 2 title "fitted curve"

set output "verlauf.png"
set title "Best value so far, by generation"
set xlabel "generation"
set ylabel "mean squared deviation"
set logscale y
set key off
set xrange [0:*]
plot "$verlauf" using 1:2 with steps lw 2, "" using 1:(\$3 > 0 ? \$2 : NaN) with points pt 7 ps 0.8
EOF
echo "Pictures: $(pwd)/anpassung.png and $(pwd)/verlauf.png"
