# The sum of two exponential decays A1 exp(-k1 t) + A2 exp(-k2 t) at each t
# of the measured points, one "t y" line each, for evolvo-fit's series rule.
#   awk -v A1=... -v k1=... -v A2=... -v k2=... -f decay.awk messdaten.dat > curve.txt
NF >= 2 && $1 + 0 == $1 {
    printf "%.10g %.10g\n", $1, A1 * exp(-k1 * $1) + A2 * exp(-k2 * $1)
}
