// The constants of covariance matrix adaptation (Konstanten: constants):
// the recombination weights and learning rates, with the method's defaults.
// German–English: Konstanten = constants; Kovarianzkonstanten = the method's constants.
#pragma once

#include <vector>

namespace evolvo {

// The method's constants for n coordinates, lambda samples and mu selected.
struct Kovarianzkonstanten {
    Kovarianzkonstanten(int n, int lambda, int mu);
    int n, lambda, mu;
    // w_1 >= ... >= w_mu > 0 summing to 1 for the mean; the ranks behind
    // them 0 or negative, for the active update of C.
    std::vector<double> weights;
    double mu_eff, c_sigma, d_sigma, c_c, c_1, c_mu;
    double chi_n;  // E|N(0, I)|, the expected length of a standard normal vector
};

}  // namespace evolvo
