// evolvo-sim's evaluation log: parameters named by its heading, a failed
// evaluation's value nan, and the names of a parallel run's logs.
#include "plot/evaluation_log.h"

#include <gtest/gtest.h>

#include <cmath>

#include "files.h"

namespace evolvo::plot {

namespace {

TEST(PlotEvaluationLog, ReadsEveryLineAndTheFailedOne) {
    const EvaluationLog log =
        read_evaluation_log(support::read_file(PLOT_FIXTURES "/evolvo-sim.csv"));
    ASSERT_TRUE(log.recognised);
    EXPECT_EQ(log.malformed_lines, 0);
    EXPECT_EQ(log.series.names, (std::vector<std::string>{"Amplitude", "Mitte", "Breite"}));
    const auto& e = log.series.evaluations;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].kennzahl, 3);
    EXPECT_EQ(e[0].parameters, (std::vector<double>{3, 5, 2}));
    EXPECT_DOUBLE_EQ(e[1].value, 0.761923);
    // The failure text holds a comma inside its quotes.
    EXPECT_EQ(e[2].kennzahl, 812);
    EXPECT_EQ(e[2].parameters, (std::vector<double>{3.1, -0.5, 0.001}));
    EXPECT_TRUE(std::isnan(e[2].value));
    EXPECT_EQ(e[3].kennzahl, 1150);
}

TEST(PlotEvaluationLog, MalformedLinesAreCountedAndACutOneLeftOut) {
    const EvaluationLog log = read_evaluation_log(
        "Kennzahl,\"a,b\",c,value,exit_status,seconds,failure\n"
        "1,2,3,4,0,0.1,\n"
        "2,2,3,0,0.1,\n"         // a field short
        "3,x,3,4,0,0.1,\n"       // not a number
        "8.9e57,2,3,4,0,0.1,\n"  // a Kennzahl beyond any count
        "6.5,2,3,4,0,0.1,\n"     // nor a whole one
        "4,2,3,\"4\",0,0.1,\"\"\"q\"\"\"\n"
        "5,2,3,4,0,0.");  // being written
    ASSERT_TRUE(log.recognised);
    EXPECT_EQ(log.series.names, (std::vector<std::string>{"a,b", "c"}));
    EXPECT_EQ(log.malformed_lines, 4);
    ASSERT_EQ(log.series.evaluations.size(), 2u);
    EXPECT_EQ(log.series.evaluations[1].kennzahl, 4);
    EXPECT_EQ(log.series.evaluations[1].value, 4);
}

// With observation rules evolvo-sim adds each observation's number before
// "value", named "obs:NAME": they are no parameters. Only the columns right
// before "value" are taken so; a parameter in between stays one.
TEST(PlotEvaluationLog, ObservationColumnsAreToldFromTheParameters) {
    const EvaluationLog log = read_evaluation_log(
        "Kennzahl,a,obs:b,c,obs:peak,obs:width,value,exit_status,seconds,failure\n"
        "1,2,3,4,5.5,nan,16,0,0.25,\n"
        "2,2,3,4,5.5,6,\"observation width: not found\"\n"  // a field short
        "3,2,3,4,5.5,6,7,0,0.5,\n");
    ASSERT_TRUE(log.recognised);
    EXPECT_EQ(log.series.names, (std::vector<std::string>{"a", "obs:b", "c"}));
    EXPECT_EQ(log.observations, (std::vector<std::string>{"peak", "width"}));
    EXPECT_EQ(log.malformed_lines, 1);
    const auto& e = log.series.evaluations;
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].parameters, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(e[0].value, 16);
    EXPECT_EQ(e[0].seconds, 0.25);
    EXPECT_EQ(e[1].kennzahl, 3);
    EXPECT_EQ(e[1].value, 7);
    EXPECT_EQ(e[1].seconds, 0.5);
}

TEST(PlotEvaluationLog, OtherFilesAreNoLog) {
    EXPECT_FALSE(read_evaluation_log("").recognised);
    EXPECT_FALSE(read_evaluation_log("Kennzahl,value\n1,2\n").recognised);
    EXPECT_FALSE(read_evaluation_log("x,y,value,exit_status,seconds,failure\n").recognised);
}

TEST(PlotEvaluationLog, InstanceLogNames) {
    EXPECT_EQ(instance_log_name("dir/evolvo-sim.csv", 3), "dir/evolvo-sim.3.csv");
    EXPECT_EQ(instance_log_name("evals", 12), "evals.12");
    EXPECT_EQ(instance_log_name("run.d/evals", 1), "run.d/evals.1");
}

}  // namespace

}  // namespace evolvo::plot
