// The gnuplot script that draws the pictures: the data inline as data
// blocks, so that gnuplot reads one script on its standard input and no data
// file is left behind. Each picture is written under a temporary name
// (".part" added) that the caller renames once gnuplot has succeeded, so a
// viewer watching the picture never sees half of one.
#pragma once

#include <string>
#include <vector>

#include "plot/pictures.h"

namespace evolvo::plot {

struct PictureFile {
    std::string path;  // the picture's name in the output directory
    std::string part;  // where gnuplot writes it
};

struct Script {
    std::string text;
    std::vector<PictureFile> files;
};

Script gnuplot_script(const Pictures& p, const std::string& output_dir);

// A text as a gnuplot string in single quotes, where only ' needs doubling.
std::string quoted(const std::string& text);

}  // namespace evolvo::plot
