// The evaluation log as evolvo-sim writes it, read back by the one reader:
// heading and lines agree, observations told from parameters.
#include "runfiles/evaluation_log.h"

#include <gtest/gtest.h>

#include <cmath>

#include "coupling/evaluation_log.h"

namespace {

// A log is written in memory by the simulator side's log_heading and log_line, then parsed by
// parse_evaluation_log, so writer and reader are held to one format without a file between them.
// The helper here fills just a parameter's name and its value text. A second, table-driven test
// checks how an instance number is worked into a log's file name.
evolvo::sim::Parameter parameter(const std::string& name, const std::string& value) {
    evolvo::sim::Parameter p;
    p.name = name;
    p.value_text = value;
    return p;
}

TEST(EvaluationLogFile, WhatTheWriterWritesTheReaderReads) {
    evolvo::coupling::LogLine good;
    good.kennzahl = 12;
    good.parameters = {parameter("a,b", "1.5"), parameter("c", "-2")};
    good.observation_names = {"peak"};
    good.observed = {3.25};
    good.value = 0.5;
    good.exit_status = "0";
    good.seconds = 0.25;
    evolvo::coupling::LogLine failed = good;
    failed.kennzahl = 13;
    failed.observed = {NAN};
    failed.value = NAN;
    // Comma, quotes and line break together check the quoting: the break must not split the
    // record, or the two records and zero malformed lines expected below would not come out.
    failed.failure = "the command ended with status 1, \"oops\"\nand more";
    const std::string text = evolvo::coupling::log_heading(good.parameters, {"peak"}) +
                             evolvo::coupling::log_line(good) + evolvo::coupling::log_line(failed);

    const auto log = evolvo::runfiles::parse_evaluation_log(text);
    ASSERT_TRUE(log.recognised);
    EXPECT_EQ(log.parameters, (std::vector<std::string>{"a,b", "c"}));
    EXPECT_EQ(log.observations, std::vector<std::string>{"peak"});
    EXPECT_EQ(log.malformed_lines, 0);
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[0].kennzahl, 12);
    EXPECT_EQ(log.records[0].parameters, (std::vector<double>{1.5, -2}));
    EXPECT_EQ(log.records[0].value, 0.5);
    EXPECT_EQ(log.records[0].seconds, 0.25);
    EXPECT_EQ(log.records[0].observed, std::vector<double>{3.25});
    EXPECT_EQ(log.records[1].kennzahl, 13);
    // NaN compares unequal even to itself, so isnan is needed where the good record uses
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(log.records[1].value));
    ASSERT_EQ(log.records[1].observed.size(), 1u);
    EXPECT_TRUE(std::isnan(log.records[1].observed[0]));
}

TEST(EvaluationLogFile, AnInstancesLogIsNamedAsEvolvoSimNamesIt) {
    // The number goes before the extension of the last path component, or at the end without one:
    // the dot in "run.d/log" belongs to the directory, giving "run.d/log.3".
    const struct {
        const char *log, *named;
    } cases[] = {{"evolvo-sim.csv", "evolvo-sim.3.csv"},
                 {"log", "log.3"},
                 {"run.d/log", "run.d/log.3"},
                 {"run.d/log.csv", "run.d/log.3.csv"}};
    for (const auto& c : cases) EXPECT_EQ(evolvo::runfiles::instance_log_name(c.log, "3"), c.named);
}

}  // namespace
