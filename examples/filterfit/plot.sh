#!/bin/sh
# Draws the measured response and the fitted one (the closed form of the
# band-pass with the values of individual no. 0) into response.png.
#
#   sh plot.sh [RESULTFILE]        (default Status.Erg)
set -eu
result=${1:-Status.Erg}
values=$(awk '/^Coefficients of the individual no\. 0:/ { on = 1 }
              on && /^$/ { exit }
              on && $3 == "+/-" { name = $1; sub(/:$/, "", name); printf "%s=%s; ", name, $2 }' "$result")
gnuplot <<EOT
set terminal pngcairo size 900,600
set output "response.png"
set logscale x
set xlabel "frequency / Hz"
set ylabel "gain / dB"
set grid
$values
gain(f) = 20 * log10(abs(50 / (50 + R_Ohm + {0,1} * (2 * pi * f * L_mH * 1e-3 - 1 / (2 * pi * f * C_nF * 1e-9)))))
set title sprintf("series RLC band-pass: R = %.2f ohm, L = %.3f mH, C = %.2f nF", R_Ohm, L_mH, C_nF)
plot "messdaten.dat" using 1:2 with points pt 7 title "measured", \
     gain(x) with lines lw 2 title "fitted"
EOT
echo "Picture: $(pwd)/response.png"
