// A simulator that answers at once with the value of a test function, counts
// the evaluations and ends the run by evolvo's stop file when the target value
// is reached or the budget is spent, so that strategies can be compared by the
// evaluations they need. The value is computed from the parameters as the
// request writes them ("%G"), so a reference optimizer that rounds the same
// way sees the same function.
//
//   function_simulator --function sphere|ellipsoid|rosenbrock|rastrigin|ackley|schwefel|boxsphere
//                      [--transfer PREFIX]
//                      [--target V] [--budget N] [--stop FILE] [--result FILE]
//                      [--pid FILE] [--idle-s N] [--ellipsoid-optimum shifted|origin]
//   function_simulator --rotation N      the ellipsoid's rotation for N
//                                        parameters on standard output
//   function_simulator --start N --seed S --lower L --upper U
//                                        N start coordinates drawn uniformly
//                                        in [L, U] for seed S, one a line
//
// For parameters x_1..x_n:
//   sphere      sum (x_i - i)^2
//   ellipsoid   sum 10^(6(i-1)/(n-1)) y_i^2 with y = R (x - o), o_i = i
//   rosenbrock  sum_{i<n} 100 (x_{i+1} - x_i^2)^2 + (1 - x_i)^2
//   rastrigin   10 n + sum (x_i^2 - 10 cos(2 pi x_i))
//   ackley      -20 exp(-0.2 sqrt(sum x_i^2 / n)) - exp(sum cos(2 pi x_i) / n) + 20 + e
//   schwefel    sum g(s) - g(x_i - 420 + s), g(y) = y sin sqrt|y|, s = 420.9687... the
//               maximum of g: Schwefel's 2.26 with its optimum moved to x_i = 420,
//               inside the box +-500 and near its bound, a point a request shows
//               exactly; beyond the bound g rises higher than at s
//   boxsphere   sum (x_i - o_i)^2 - (b_i - o_i)^2 for the box [0, 1]^n, o_i = 0.3 for
//               odd i, 1.2 for i = 2, 6, 10, ... and -0.2 for i = 4, 8, ...; b_i
//               the point of [0, 1] nearest to o_i. Half the optimum lies outside
//               the box, and the best point in it, with the value 0, on its bounds
// R is a fixed orthogonal matrix for each n, drawn by a generator of its own
// (below), so that it is the same on every machine. --ellipsoid-optimum origin
// puts the ellipsoid's optimum at o = 0: there "%G" keeps every digit the
// value needs, whereas at o_i = i it rounds a coordinate to 1e-4, and the
// cells of that grid next to the optimum have values far above 1e-8.
//
// --target (1e-8): the first value at or below it is the hit. --budget
// (100000): evaluations before the run is stopped without a hit. --stop
// ("stop"): the file made for either. --result: written at the hit, at the
// budget and at the stop message, one line
//   evaluations E hit H best B
// with H the count at the first hit, 0 without one.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "exchange/simulator_side/simulator_side.h"
#include "transfer_files.h"

using namespace evolvo::bench;
namespace sim = evolvo::sim;

namespace {

using Matrix = std::vector<std::vector<double>>;

// --- the rotation ---------------------------------------------------------------

// splitmix64: small, and the same sequence wherever it runs.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // In (0, 1), never 0, so that its logarithm is finite.
    double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1p-53; }

private:
    std::uint64_t state_;
};

// Standard normal deviates by Box and Muller, both of each pair used.
std::vector<double> normals(Generator& g, std::size_t count) {
    std::vector<double> z;
    while (z.size() < count) {
        const double r = std::sqrt(-2 * std::log(g.uniform())), a = 2 * M_PI * g.uniform();
        z.push_back(r * std::cos(a));
        z.push_back(r * std::sin(a));
    }
    z.resize(count);
    return z;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t k = 0; k < a.size(); ++k) sum += a[k] * b[k];
    return sum;
}

// The rows of a Gaussian matrix made orthonormal by Gram and Schmidt, twice
// over so that rounding leaves them orthogonal to the last digits; such a
// matrix is a uniformly random rotation (or reflection).
Matrix rotation(std::size_t n) {
    Generator g(0x5EED0000ULL + n);
    const std::vector<double> z = normals(g, n * n);
    Matrix r(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) r[i][k] = z[i * n + k];
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t j = 0; j < i; ++j) {
                const double c = dot(r[i], r[j]);
                for (std::size_t k = 0; k < n; ++k) r[i][k] -= c * r[j][k];
            }
        const double length = std::sqrt(dot(r[i], r[i]));
        for (double& x : r[i]) x /= length;
    }
    return r;
}

void print_rotation(std::size_t n) {
    for (const std::vector<double>& row : rotation(n)) {
        for (std::size_t k = 0; k < n; ++k) std::printf("%s%.17g", k ? " " : "", row[k]);
        std::printf("\n");
    }
}

// --- the functions ----------------------------------------------------------------

enum class Function { sphere, ellipsoid, rosenbrock, rastrigin, ackley, schwefel, boxsphere };

bool parse_function(const std::string& word, Function& f) {
    if (word == "sphere")
        f = Function::sphere;
    else if (word == "ellipsoid")
        f = Function::ellipsoid;
    else if (word == "rosenbrock")
        f = Function::rosenbrock;
    else if (word == "rastrigin")
        f = Function::rastrigin;
    else if (word == "ackley")
        f = Function::ackley;
    else if (word == "schwefel")
        f = Function::schwefel;
    else if (word == "boxsphere")
        f = Function::boxsphere;
    else
        return false;
    return true;
}

double sphere(const std::vector<double>& x) {
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += std::pow(x[i] - static_cast<double>(i + 1), 2);
    return sum;
}

double ellipsoid(const std::vector<double>& x, const Matrix& r, bool at_origin) {
    const std::size_t n = x.size();
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = x[i] - (at_origin ? 0 : static_cast<double>(i + 1));
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double exponent =
            n > 1 ? 6.0 * static_cast<double>(i) / static_cast<double>(n - 1) : 0;
        sum += std::pow(10.0, exponent) * std::pow(dot(r[i], d), 2);
    }
    return sum;
}

double rosenbrock(const std::vector<double>& x) {
    double sum = 0;
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
        sum += 100 * std::pow(x[i + 1] - x[i] * x[i], 2) + std::pow(1 - x[i], 2);
    return sum;
}

// Both are 0 at the origin, with a local minimum near every point of the
// integer grid (Rastrigin) or a dimple there on a wide funnel (Ackley).
double rastrigin(const std::vector<double>& x) {
    double sum = 10.0 * static_cast<double>(x.size());
    for (double v : x) sum += v * v - 10 * std::cos(2 * M_PI * v);
    return sum;
}

double ackley(const std::vector<double>& x) {
    if (x.empty()) return 0;
    const double n = static_cast<double>(x.size());
    double squares = 0, cosines = 0;
    for (double v : x) {
        squares += v * v;
        cosines += std::cos(2 * M_PI * v);
    }
    // Rounding leaves a few 1e-16 at the optimum; the floor keeps the value
    // a value.
    return std::max(
        0.0, -20 * std::exp(-0.2 * std::sqrt(squares / n)) - std::exp(cosines / n) + 20 + M_E);
}

double schwefel_g(double y) { return y * std::sin(std::sqrt(std::fabs(y))); }

// The maximum of g near 420.97, where g'(y) = sin u + u cos u / 2 = 0 for
// u = sqrt y: Newton's method on that in u, from 20.5.
double schwefel_peak() {
    double u = 20.5;
    for (int k = 0; k < 50; ++k) {
        const double d = std::sin(u) + u * std::cos(u) / 2;
        const double dd = 1.5 * std::cos(u) - u * std::sin(u) / 2;
        u -= d / dd;
    }
    return u * u;
}

double schwefel(const std::vector<double>& x) {
    static const double s = schwefel_peak();
    double sum = 0;
    for (double v : x) sum += schwefel_g(s) - schwefel_g(v - 420 + s);
    return sum;
}

double boxsphere(const std::vector<double>& x) {
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::size_t k = i + 1;
        const double o = k % 2 ? 0.3 : k % 4 == 2 ? 1.2 : -0.2;
        const double b = std::min(1.0, std::max(0.0, o));
        sum += (x[i] - o) * (x[i] - o) - (b - o) * (b - o);
    }
    return sum;
}

class Evaluator {
public:
    Evaluator(Function f, bool at_origin) : function_(f), at_origin_(at_origin) {}
    double operator()(const sim::Request& request) {
        std::vector<double> x;
        for (const sim::Parameter& p : request.parameters) x.push_back(p.value);
        switch (function_) {
            case Function::sphere:
                return sphere(x);
            case Function::ellipsoid:
                if (r_.size() != x.size()) r_ = rotation(x.size());
                return ellipsoid(x, r_, at_origin_);
            case Function::rosenbrock:
                return rosenbrock(x);
            case Function::rastrigin:
                return rastrigin(x);
            case Function::ackley:
                return ackley(x);
            case Function::schwefel:
                return schwefel(x);
            case Function::boxsphere:
                return boxsphere(x);
        }
        return NAN;
    }

private:
    Function function_;
    bool at_origin_;
    Matrix r_;
};

// --- the run ------------------------------------------------------------------------

struct Settings {
    Function function = Function::sphere;
    bool function_given = false;
    bool ellipsoid_at_origin = false;
    std::string transfer = "./";
    double target = 1e-8;
    long budget = 100000;
    std::string stop = "stop", result, pid;
    int idle_s = 60;
    long rotation = 0;  // > 0: print the rotation for so many parameters
    long start = 0;     // > 0: print a start of so many coordinates
    std::uint64_t seed = 1;
    double lower = -5, upper = 5;
};

bool parse_option(const std::string& option, const std::string& value, Settings& s) {
    char* end = nullptr;
    if (option == "--function") return s.function_given = parse_function(value, s.function);
    if (option == "--transfer")
        s.transfer = value;
    else if (option == "--target")
        s.target = std::strtod(value.c_str(), &end);
    else if (option == "--budget")
        s.budget = std::strtol(value.c_str(), &end, 10);
    else if (option == "--stop")
        s.stop = value;
    else if (option == "--result")
        s.result = value;
    else if (option == "--pid")
        s.pid = value;
    else if (option == "--idle-s")
        s.idle_s = static_cast<int>(std::strtol(value.c_str(), &end, 10));
    else if (option == "--ellipsoid-optimum") {
        if (value != "shifted" && value != "origin") return false;
        s.ellipsoid_at_origin = value == "origin";
    } else if (option == "--rotation")
        s.rotation = std::strtol(value.c_str(), &end, 10);
    else if (option == "--start")
        s.start = std::strtol(value.c_str(), &end, 10);
    else if (option == "--seed")
        s.seed = std::strtoull(value.c_str(), &end, 10);
    else if (option == "--lower")
        s.lower = std::strtod(value.c_str(), &end);
    else if (option == "--upper")
        s.upper = std::strtod(value.c_str(), &end);
    else
        return false;
    return end == nullptr || (end != value.c_str() && *end == '\0');
}

bool parse_settings(int argc, char** argv, Settings& s) {
    if (argc % 2 == 0) return false;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!parse_option(argv[i], argv[i + 1], s)) return false;
    return s.rotation > 0 || s.start > 0 || s.function_given;
}

struct Count {
    long evaluations = 0, hit = 0;
    double best = INFINITY;
    bool stopped = false;  // the stop file was made
};

// A start per seed, the same on every machine; six digits, as a request
// shows them, so that evolvo and the reference start at the same point.
void print_start(const Settings& s) {
    Generator g(0x57A27000ULL + s.seed);
    for (long i = 0; i < s.start; ++i)
        std::printf("%G\n", s.lower + (s.upper - s.lower) * g.uniform());
}

bool write_result(const Settings& s, const Count& c) {
    if (s.result.empty()) return true;
    char line[160];
    std::snprintf(line, sizeof line, "evaluations %ld hit %ld best %.6g\n", c.evaluations, c.hit,
                  c.best);
    return sim::write_file(s.result, line);
}

// Files one value; at the hit or at the end of the budget the run is asked to
// stop, once. Evaluations that come after are still answered and counted.
bool count(const Settings& s, Count& c, double wert) {
    ++c.evaluations;
    if (wert < c.best) c.best = wert;
    if (c.hit == 0 && wert <= s.target) c.hit = c.evaluations;
    if (c.stopped || (c.hit == 0 && c.evaluations < s.budget)) return true;
    c.stopped = true;
    return write_result(s, c) && sim::create_empty(s.stop);
}

// Serves requests until the stop message; the exit status of the program.
int serve(const Settings& s) {
    Watcher watcher(s.transfer + sim::request_notice, WaitMode::inotify);
    const auto take_notice = [&s] { return sim::take_notice(s.transfer); };
    Evaluator evaluate(s.function, s.ellipsoid_at_origin);
    Count c;
    for (;;) {
        if (!watcher.until(take_notice, std::int64_t{s.idle_s} * 1000000000)) {
            std::fprintf(stderr, "function_simulator: no request for %d s\n", s.idle_s);
            return 2;
        }
        const std::optional<sim::Request> request = sim::read_request(s.transfer);
        if (!request) {
            std::fprintf(stderr, "function_simulator: unreadable request %s%s\n",
                         s.transfer.c_str(), sim::request_file);
            return 3;
        }
        if (request->is_stop()) return write_result(s, c) ? 0 : 3;
        // The stop file comes before the answer, so that evolvo finds it right
        // after filing this value and sends nothing more.
        const double wert = evaluate(*request);
        if (!count(s, c, wert) ||
            !sim::deliver_answer(s.transfer, sim::answer_text(sim::echo(*request, wert)))) {
            std::perror("function_simulator");
            return 3;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    if (const char* prefix = std::getenv("EVOLVO_TRANSFER")) s.transfer = prefix;
    if (!parse_settings(argc, argv, s)) {
        std::fputs(
            "usage: function_simulator --function "
            "sphere|ellipsoid|rosenbrock|rastrigin|ackley|schwefel|boxsphere\n"
            "                          [--transfer PREFIX] [--target V] [--budget N] [--stop FILE] "
            "[--result FILE]\n"
            "                          [--pid FILE] [--idle-s N] [--ellipsoid-optimum "
            "shifted|origin]\n"
            "       function_simulator --rotation N\n"
            "       function_simulator --start N --seed S --lower L --upper U\n",
            stderr);
        return 1;
    }
    if (s.rotation > 0) {
        print_rotation(static_cast<std::size_t>(s.rotation));
        return 0;
    }
    if (s.start > 0) {
        print_start(s);
        return 0;
    }
    if (!s.pid.empty() && !sim::write_file(s.pid, std::to_string(getpid()) + "\n")) return 1;
    return serve(s);
}
