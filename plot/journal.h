// Reading evolvo's journal (--journal FILE) for its evaluations. Each line is
// tab-separated fields, the last "*" and the FNV-1a hash of the line before
// that tab; texts in fields escaped as \\, \t and \n. The records read here:
//   evolvo-journal 1            (the first line)
//   history  <history file> <its length when the journal began>
//   file     conditio.dat|strateg.dat <the whole file>
//   eval     <generation> <request> <Kennzahl> <Parazahl> <Para Streu>...
//            <Mama> <Papa> <Alter> <Wert> <sleeptime>
//   end      <best value> <generation>
#pragma once

#include <string>

#include "plot/evaluations.h"

namespace evolvo::plot {

struct Journal {
    bool recognised = false;  // its first line is the journal's heading
    EvaluationSeries series;
    std::string history_file;
    long long history_length = -1;  // -1: not recorded
    std::string direction;          // "minimize" or "maximize" from strateg.dat
    bool ended = false;             // the run's stop sequence is done
    int last_generation = -1;
    int damaged_lines = 0;  // a wrong checksum or a record that does not read
};

Journal read_journal(const std::string& text);

}  // namespace evolvo::plot
