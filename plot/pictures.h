// What the pictures of one run show, taken from the readers' results: the
// values gnuplot gets, the axes' scales and what was left out, and why.
#pragma once

#include <string>
#include <vector>

#include "plot/evaluations.h"
#include "plot/history.h"
#include "plot/options.h"

namespace evolvo::plot {

struct Point {
    double x = 0, y = 0;
};

// A series calibration's fit: the measured points and the simulated series
// of the best evaluation, as evolvo-sim keeps it ("keep_best yes").
struct Fit {
    std::vector<Point> measured, simulated;
    std::vector<double> measured_sigma;  // one per measured point where every one has an error
    std::string measured_label, simulated_label;
    std::string x_label, y_label;
    bool x_log = false, y_log = false;
};

// An observation rule's target and error beside the number the fit gave.
struct ObservedValue {
    std::string name;
    double target = 0;
    double error = 0;    // its sigma, or 1/sqrt(weight); 0 for weight 0
    bool sigma = false;  // the error is a given sigma
    double fitted = 0;   // nan where the evaluation found no number
};

struct ObservationFit {
    std::vector<ObservedValue> values;
    std::string fitted_label;  // which evaluation gave the fitted numbers
};

// Residuals over x (a series) or by observation (x its number from 1).
struct Residuals {
    std::vector<Point> points;
    std::vector<std::string> names;  // the observations' names; empty for a series
    std::string x_label, y_label, title;
    bool x_log = false;
};

struct ProfileCurve {
    std::string name;
    Point estimate;             // the parameter's estimate and the fit's sum of squares
    std::vector<Point> points;  // by held value, rising
};

struct Profiles {
    std::vector<ProfileCurve> curves;
    double threshold = 0;  // 0 where the file gives none
    double confidence = 0;
};

// The values of an evolvo-fit run's model runs, by Kennzahl.
struct FitProgress {
    std::vector<Point> values, best_so_far;
    bool log = false;
    std::string label;  // "run 2 of 2 in FILE" where the log holds several
};

struct ParameterCourse {
    std::string name;
    std::vector<std::vector<Point>> series;  // one per evaluation series
};

struct Pictures {
    std::string problem;
    std::string run_label;  // "run 2 of 3" when the history holds several
    std::string direction;  // "minimize", "maximize" or ""
    std::vector<Point> best;
    double last_generation = -1;  // the best value's line is drawn on to it when known
    bool best_log = false;
    std::vector<std::string> series_labels;
    std::vector<std::vector<Point>> values;  // every evaluation's value, per series
    // Over the evaluations; with several series over all of them merged, each
    // evaluation then drawn at its place in the merged order.
    std::vector<Point> best_so_far;
    bool merged = false;
    bool values_log = false;
    std::vector<ParameterCourse> parameters;
    Fit fit;                           // drawn as fit.png when both parts have points
    ObservationFit observations;       // observations.png
    std::vector<Residuals> residuals;  // residuals.png: the series', the observations'
    Profiles profiles;                 // profiles.png
    FitProgress fit_progress;          // fit-progress.png
    std::vector<std::string> notes;    // what was left out of a picture, and why
};

// The most parameters parameters.png has room for.
inline constexpr std::size_t most_parameter_panels = 16;

struct RunData {
    HistoryRun run;
    std::string run_label;
    std::string direction;
    int last_generation = -1;
    std::vector<EvaluationSeries> series;
};

Pictures make_pictures(const RunData& data, Scale scale);

// Whether the values' axis is logarithmic under scale: where asked and a
// value is positive, or, automatic, where all are and span a factor of 10.
bool logarithmic_axis(const std::vector<Point>& points, Scale scale);

}  // namespace evolvo::plot
