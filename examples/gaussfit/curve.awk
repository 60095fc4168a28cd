# The bell curve A * exp(-(x - M)^2 / (2 s^2)) at each x of the measured
# points, one "x y" line each, for evolvo-fit's series rule: the same curve
# that peakprobe compares with the points, written out instead of summed.
#   awk -v A=... -v M=... -v s=... -f curve.awk messdaten.dat > curve.txt
NF >= 2 && $1 + 0 == $1 {
    d = $1 - M
    printf "%.10g %.10g\n", $1, A * exp(-d * d / (2 * s * s))
}
